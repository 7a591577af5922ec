// tulma-synth as a user meets it: the built program in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "formats/sample_formats.h"
#include "picture_files/picture_file.h"
#include "tests/tools/support/tool_chain.h"

using images::GreyPicture;
using images::makePicture;

namespace {

// One run of the tool and what it must leave behind. The arguments stand without the output name,
// which the test adds last; the byte count includes the headers.
struct Made {
    std::string name;
    std::vector<std::string> arguments;
    std::size_t bytes;
    std::string truthName;
    int truthLines;
};

TEST(SynthTool, WritesTheRecordingAndItsTruePicture) {
    // At 9600 Hz a line is 4800 samples, and a .wav has 44 bytes of header before them. The .voc
    // case lasts 1 s: 9616 samples are split as 4000, 3 lost, 4000, 2 lost, 1611, so three blocks
    // with 6 bytes each in front, the 26-byte file header and the terminator come to 9656 bytes.
    // With no length and no picture, the built-in card sends 128 lines.
    const Made cases[] = {
        {"card.wav", {"--lines", "4"}, 44 + 4 * 4800, "card.truth.png", 4},
        {"card.bin", {"--seconds", "1.5"}, 3 * 4800, "card.truth.png", 3},
        // 9615 samples a second less 3 + 2 after the first two blocks of 4000.
        {"card.voc",
         {"--lines", "2", "--rate", "9615.38", "--block", "4000", "--lost", "3,2"},
         26 + 3 * 6 + (9616 - 5) + 1,
         "card.truth.png",
         2},
        {"card.wav", {"--lines", "3", "--truth", "truth.pgm"}, 44 + 3 * 4800, "truth.pgm", 3},
        {"card.wav", {}, 44 + 128 * 4800, "card.truth.png", 128},
    };
    for (const Made& c : cases) {
        // The last case has no arguments, and front() on an empty list is undefined, so the label
        // checks first.
        SCOPED_TRACE(c.name + " " + (c.arguments.empty() ? "" : c.arguments.front()));
        // A new folder for each case: several share a name, and a file left from the case before
        // would upset the count at the end.
        TempFolder folder;
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(c.name);
        ToolRun run = runSynth(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        // The report goes to standard output here because the recording goes to a file; the test
        // of standard output below shows it moving to standard error.
        EXPECT_NE(run.output.find("wrote " + c.name), std::string::npos) << run.output;
        EXPECT_EQ(folder.read(c.name).size(), c.bytes);
        auto truth = readPictureFile(folder / c.truthName);
        ASSERT_TRUE(truth.has_value());
        EXPECT_EQ(truth->width, apt::kWordsPerLine);
        EXPECT_EQ(truth->height, c.truthLines);
        // Just the recording and its true picture: a working file left behind by the tool would
        // make a third.
        EXPECT_EQ(folderContents(folder).size(), 2u);
    }
}

TEST(SynthTool, UsesTheGivenPictures) {
    TempFolder folder;
    GreyPicture a = makePicture(909, 3, 40), b = makePicture(303, 3, 220);
    // One bright pixel in an even picture marks a single place, so the checks below can tell the
    // right word on the right line from its neighbours.
    a.row(1)[100] = 250;
    ASSERT_TRUE(savePictureFile(folder / "a.pgm", a));
    ASSERT_TRUE(savePictureFile(folder / "b.png", b));
    ToolRun run =
        runSynth(folder, {"--image-a", "a.pgm", "--image-b", "b.png", "--lines", "5", "pass.bin"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    auto truth = readPictureFile(folder / "pass.truth.png");
    ASSERT_TRUE(truth.has_value());
    ASSERT_EQ(truth->height, 5);
    EXPECT_EQ(truth->at(apt::kChannelA.image + 100, 1), 250);
    EXPECT_EQ(truth->at(apt::kChannelA.image + 100, 4),
              250); // line 4 is the picture's line 1 again
    EXPECT_EQ(truth->at(apt::kChannelA.image + 5, 2), 40);
    EXPECT_EQ(truth->at(apt::kChannelB.image + 500, 0), 220);
    // Only channel A given: B shows the same picture; no picture: the card's negative in B.
    ASSERT_EQ(runSynth(folder, {"--image-a", "a.pgm", "one.bin"}).exitStatus, 0);
    auto same = readPictureFile(folder / "one.truth.png");
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->height, 3);
    EXPECT_EQ(same->at(apt::kChannelB.image + 100, 1), 250);
    ASSERT_EQ(runSynth(folder, {"--lines", "2", "card.bin"}).exitStatus, 0);
    auto card = readPictureFile(folder / "card.truth.png");
    ASSERT_TRUE(card.has_value());
    // The two channels' words add up to 255 at the same place, whatever the card shows there.
    EXPECT_EQ(card->at(apt::kChannelA.image + 30, 1), 255 - card->at(apt::kChannelB.image + 30, 1));
}

TEST(SynthTool, TheSeedDecidesTheNoise) {
    TempFolder folder;
    // Two runs share a seed and a third has its own; apart from that and the output name the
    // settings are the same, so a difference in the bytes can only come from the seed.
    const std::pair<const char*, const char*> runs[] = {
        {"1", "first.bin"}, {"1", "again.bin"}, {"2", "other.bin"}};
    for (auto [seed, name] : runs) {
        ASSERT_EQ(runSynth(folder, {"--lines", "2", "--snr", "5", "--seed", seed, name}).exitStatus,
                  0);
    }
    EXPECT_EQ(folder.read("first.bin"), folder.read("again.bin"));
    EXPECT_NE(folder.read("first.bin"), folder.read("other.bin"));
}

// A command line that must be refused, with a part of the message it must give. The name only
// labels the case.
struct Refusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
};

// What the refusals are tried against: pictures good and bad, and a recording made before.
void writeRefusalFixture(const TempFolder& folder) {
    // Three bytes that begin like neither picture format, so the refusal has to come from the
    // contents and not from the .png ending.
    folder.write("junk.png", {'n', 'o', 't'});
    folder.write("empty.pgm", {});
    std::filesystem::create_directory(folder / "folder");
    // A good picture, so that the cases which would overwrite it are refused for that reason and
    // not because it cannot be read.
    ASSERT_TRUE(savePictureFile(folder / "mine.png", makePicture(30, 2, 90)));
    auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    // 22 bytes that declare 100000 x 1000000 pixels; 8000 x 8000 (within the limits) in a file
    // too short for them; a picture of one column and a million lines.
    folder.write("huge.pgm", text("P5\n100000 1000000\n255\n"));
    // The header promises 64000000 pixels and three follow.
    folder.write("short.pgm", text("P5\n8000 8000\n255\n\x01\x02\x03"));
    folder.write("tall.pgm", text("P5\n1 1000000\n255\n"));
    // Not a real recording: the tool has only to leave these bytes alone, and the snapshot
    // compares them.
    folder.write("old.wav", text("the recording made before"));
    // A second name for the same file. Comparing the paths as text would not reveal it, nor would
    // following links; the files' identity has to be compared.
    std::filesystem::create_hard_link(folder / "old.wav", folder / "hard.png");
    // The target is relative, so it is found from the link's own folder, wherever the temporary
    // folder lies.
    std::filesystem::create_symlink("old.wav", folder / "soft.wav");
}

// A clear message on standard error, status 1, and the folder as it was: no file added or
// changed, and no recording taken away.
TEST(SynthTool, RefusesBadSettingsPicturesAndOutputs) {
    // The cases go from the command line through the input pictures to the outputs. The clock
    // error at the end is the sum of both options: -60000 - 50000 = -110000. /dev/full can be
    // opened but fails writes for lack of space, so that failure comes after the checks of names,
    // and old.wav must still be intact. The last six give one file two roles, by path, by link, or
    // before it exists.
    const Refusal cases[] = {
        {"no arguments", {}, "no output name\nTry 'tulma-synth --help' for more information."},
        {"no output", {"--lines", "3"}, "no output name"},
        {"bad format", {"pass.ogg"}, "must end in .wav, .bin or .voc"},
        {"bad rate", {"--rate", "abc", "pass.wav"}, "bad value for --rate"},
        {"bad lost", {"--lost", "1", "pass.wav"}, "bad value for --lost"},
        {"a clock that drifts too far",
         {"--ppm", "-60000", "--ppm-drift", "-50000", "pass.wav"},
         "--ppm and --ppm-drift take the clock error to -110000 parts per million at the end"},
        {"unknown option last", {"pass.wav", "--bogus"}, "unknown option --bogus"},
        {"missing picture",
         {"--image-a", "gone.png", "pass.wav"},
         "cannot read the picture gone.png"},
        {"not a picture", {"--image-a", "junk.png", "pass.wav"}, "neither a PNG nor a PGM"},
        {"empty picture",
         {"--image-b", "empty.pgm", "pass.wav"},
         "cannot read the picture empty.pgm: the file is empty"},
        {"a folder as picture",
         {"--image-a", "folder", "pass.wav"},
         "cannot read the picture folder: it is a folder"},
        {"huge declared PGM",
         {"--image-a", "huge.pgm", "pass.wav"},
         "huge.pgm: it declares 100000 x 1000000 pixels"},
        {"PGM shorter than declared",
         {"--image-a", "short.pgm", "pass.wav"},
         "shorter than its header says"},
        {"more lines than a recording",
         {"--image-b", "tall.pgm", "pass.wav"},
         "it declares 1 x 1000000 pixels"},
        {"no folder",
         {"--lines", "2", "nowhere/pass.wav"},
         "cannot write nowhere/pass.wav: No such file or directory"},
        {"truth nowhere, recording kept",
         {"--lines", "2", "--truth", "nowhere/t.png", "old.wav"},
         "cannot write nowhere/t.png: No such file or directory"},
        {"truth on a full disk, recording kept",
         {"--lines", "2", "--truth", "/dev/full", "old.wav"},
         "cannot write the true picture /dev/full: No space left on device"},
        {"truth is the recording",
         {"--truth", "./old.wav", "old.wav"},
         "are one file: give --truth another name"},
        {"truth is the recording, not made yet",
         {"--truth", "./new.wav", "new.wav"},
         "are one file"},
        {"truth is the recording by a hard link",
         {"--truth", "hard.png", "old.wav"},
         "are one file"},
        {"recording is the truth by a symbolic link",
         {"--truth", "old.wav", "soft.wav"},
         "are one file"},
        {"truth is the input picture",
         {"--image-a", "mine.png", "--truth", "mine.png", "pass.wav"},
         "cannot write mine.png: it is the input mine.png"},
        {"recording is the input picture",
         {"--image-b", "mine.png", "--format", "wav", "mine.png"},
         "cannot write mine.png: it is the input mine.png"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The fixture makes its own fatal assertions, which would only end that function; this
        // stops the test as well, so that no case runs on half a folder.
        ASSERT_NO_FATAL_FAILURE(writeRefusalFixture(folder));
        // Taken after the fixture is written and before the tool runs, so any difference
        // afterwards is the tool's doing.
        FolderSnapshot before = snapshotOf(folder);
        ToolRun run = runSynth(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.errors.starts_with("tulma-synth: error: ")) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // An error is one line. Where the hint about --help follows it, two are expected. More
        // would mean that a second message or a library's own output had slipped in.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'),
                  run.errors.find("Try 'tulma-synth --help'") == std::string::npos ? 1 : 2)
            << run.errors;
        // Standard output may be carrying a recording to another program, so an error must put
        // nothing there.
        EXPECT_EQ(run.output, "");
        // Names and bytes are both compared, which catches a changed recording as well as a
        // half-written or temporary file.
        EXPECT_EQ(snapshotOf(folder), before);
    }
}

// The recording on standard output (its format told by --format), the true picture there, or a
// picture from standard input.
// A truth in kelvin beside the recording belongs to it: a run that writes none there (no thermal
// channel, or the table under another name) removes an earlier run's, and one whose recording
// goes to standard output, or that writes it there itself, leaves it.
TEST(SynthTool, AnEarlierTruthInKelvinGoesWithTheRecordingItBelongedTo) {
    // The cases differ in whether the new run lays claim to o.wav and whether it writes a table
    // under that recording's default name. Only a run that does the first without the second takes
    // the earlier table away.
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        bool earlierStays;
        std::string says; // a line of the report, when it is removed
    } cases[] = {
        {"no thermal channel",
         {"--lines", "30", "o.wav"},
         false,
         "truth in kelvin: none; o.truth-kelvin.csv, an earlier run's, is removed\n"},
        {"the table under another name",
         {"--satellite", "19", "--truth-kelvin", "other.csv", "--lines", "30", "o.wav"},
         false,
         "truth in kelvin: none; o.truth-kelvin.csv, an earlier run's, is removed\n"},
        {"the table in its place again", {"--satellite", "19", "--lines", "30", "o.wav"}, true, ""},
        {"the recording on standard output", {"--lines", "30", "--format", "wav", "-"}, true, ""},
        {"another recording", {"--lines", "30", "p.wav"}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The earlier run, with 20 lines. Naming a satellite gives it a thermal channel, and so a
        // table beside the recording under the default name.
        ASSERT_EQ(runSynth(folder, {"--satellite", "19", "--lines", "20", "o.wav"}).exitStatus, 0);
        const std::vector<uint8_t> earlier = folder.read("o.truth-kelvin.csv");
        // Without a table from the first run there would be nothing to remove or keep, and the
        // cases below would prove nothing.
        ASSERT_FALSE(earlier.empty());
        ToolRun run = runSynth(folder, c.arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(folder.exists("o.truth-kelvin.csv"), c.earlierStays);
        // The run that writes the table in its place again has 30 lines and not 20, so its bytes
        // are not held to the earlier ones; that the file is there is all that is asked.
        if (c.earlierStays && c.name != "the table in its place again") {
            EXPECT_EQ(folder.read("o.truth-kelvin.csv"), earlier);
        }
        if (!c.says.empty()) {
            EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        }
    }
}

TEST(SynthTool, StandardInputAndOutput) {
    TempFolder folder;
    // The same settings written to a file serve as the reference for the bytes that come through
    // the pipes below.
    ASSERT_EQ(runSynth(folder, {"--lines", "3", "file.wav"}).exitStatus, 0);
    ToolRun recording = runSynth(folder, {"--lines", "3", "--format", "wav", "-"});
    ASSERT_EQ(recording.exitStatus, 0) << recording.errors;
    // The captured text is compared byte by byte, so a line of the report mixed into the recording
    // would fail here.
    EXPECT_EQ(std::vector<uint8_t>(recording.output.begin(), recording.output.end()),
              folder.read("file.wav"));
    // With the recording on standard output the report moves to standard error. 3 lines of 4800
    // samples are 14400, and at two lines a second they last 1.5 s.
    EXPECT_EQ(recording.errors,
              "wrote standard output: 14400 samples at 9600.00 Hz, 3 lines (1.5 s)\n"
              "true picture: not written (--truth FILE writes it)\n");
    // Only the first run's files: the second wrote no true picture and made no file called "-".
    EXPECT_EQ(folderContents(folder), (std::vector<std::string>{"file.truth.png", "file.wav"}));

    // Now the true picture takes standard output and the recording goes to a file; both must equal
    // what the first run wrote.
    ToolRun truth = runSynth(folder, {"--lines", "3", "--truth", "-", "again.wav"});
    ASSERT_EQ(truth.exitStatus, 0) << truth.errors;
    EXPECT_EQ(std::vector<uint8_t>(truth.output.begin(), truth.output.end()),
              folder.read("file.truth.png"));
    EXPECT_EQ(folder.read("again.wav"), folder.read("file.wav"));

    // A picture of two pixels in one row, its pixel bytes straight after the header.
    std::string pgm = "P5\n2 1\n255\n\x10\xf0";
    ToolRun piped =
        runTool(synthBinary(), {"--image-a", "-", "--lines", "1", "piped.bin"}, folder.path(), pgm);
    ASSERT_EQ(piped.exitStatus, 0) << piped.errors;
    auto piture = readPictureFile(folder / "piped.truth.png");
    ASSERT_TRUE(piture.has_value());
    // Two pixels are spread over 909 words, so the first and the last word lie wholly within one
    // pixel each and keep its exact value. The middle, where the two meet, is not checked.
    EXPECT_EQ(piture->at(apt::kChannelA.image, 0), 0x10);
    EXPECT_EQ(piture->at(apt::kChannelA.image + apt::kImageWords - 1, 0), 0xf0);
}

// A file-size limit ends the run with a message and leaves the folder as it was.
TEST(SynthTool, AFileSizeLimitGivesAMessage) {
    TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(writeRefusalFixture(folder));
    FolderSnapshot before = snapshotOf(folder);
    // The limit is counted in blocks of 512 or 1024 bytes, depending on the shell, so 4 of them
    // are at most 4096 bytes, far below the 19244 of this recording. With exec the tool takes the
    // shell's place, and the status and messages are its own.
    ToolRun limited = runShellCommand(folder, "ulimit -f 4 && exec " + quoted(synthBinary()) +
                                                  " --lines 4 old.wav");
    // Passing the limit raises SIGXFSZ, which by default kills the process. Only when the signal
    // is kept from doing so does the write fail with an error that can be reported, so status 1
    // shows that the tool got that far.
    EXPECT_EQ(limited.exitStatus, 1);
    EXPECT_EQ(limited.errors, "tulma-synth: error: cannot write old.wav: File too large\n");
    // The old.wav from before must survive the failed attempt to replace it, and no partial file
    // may stay beside it.
    EXPECT_EQ(snapshotOf(folder), before);
}

// Memory that runs out ends the run with a message; a picture's declared size is checked
// before any memory is set aside for it.
TEST(SynthTool, MemoryThatRunsOutGivesAMessage) {
#ifdef TULMA_SANITIZED_BUILD
    // The sanitizers reserve a very large range of addresses at start, so the program would fail
    // before reaching the code under test.
    GTEST_SKIP() << "a sanitized build cannot run within a limit of its address space";
#else
    TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(writeRefusalFixture(folder));
    // A valid 8000 x 8000 picture (64 MB) with 60 MB of address space: out of memory. The same
    // size declared in a file too short for it is refused before anything is allocated.
    std::string header = "P5\n8000 8000\n255\n";
    folder.write("photo.pgm", std::vector<uint8_t>(header.begin(), header.end()));
    // Growing the file fills it with zeros, which are valid black pixels, so the test gets a
    // complete picture of 64000017 bytes without holding it in memory itself.
    std::filesystem::resize_file(folder / "photo.pgm", header.size() + 8000 * 8000);
    const std::pair<std::string, std::string> cases[] = {
        {"photo.pgm", "tulma-synth: error: not enough memory for this work\n"},
        {"short.pgm", "tulma-synth: error: cannot read the picture short.pgm: the PGM picture is "
                      "shorter than its header says\n"},
    };
    for (const auto& [picture, message] : cases) {
        SCOPED_TRACE(picture);
        // The limit is in units of 1024 bytes: 60000 of them are 61.4 million bytes, less than the
        // 64 million pixels alone. The program starts within it but cannot hold the picture.
        ToolRun run = runShellCommand(folder, "ulimit -v 60000 && exec " + quoted(synthBinary()) +
                                                  " --image-a " + picture + " --lines 2 new.wav");
        EXPECT_EQ(run.exitStatus, 1);
        // The whole text is compared. Were memory set aside before the file's length was checked,
        // short.pgm would give the message about memory instead of its own.
        EXPECT_EQ(run.errors, message);
        EXPECT_FALSE(folder.exists("new.wav"));
    }
#endif
}

} // namespace

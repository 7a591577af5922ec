// tulma-decode as a user runs it: the built program in a temporary folder, standard input from
// a pipe. Its stream is tulma's own; a clip gives all its lines; many recordings are decoded
// at once, one failing among them; every error names its cause and the way out and leaves no
// picture behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "decode/progress_display.h"
#include "decode/recording_input.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/faults/pty_session.h"
#include "tests/support/tulma_run.h"
#include "tests/tools/support/tool_chain.h"

using decode::DecodeSettings;
using decode::progressText;
using decode::RecordingInput;
using decode::RunProgress;

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// "picture: NAME, W x H" of a report.
struct PictureLine {
    int width = 0;
    int height = 0;
};
std::optional<PictureLine> pictureOf(const std::string& report) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find("picture: ");
        std::size_t comma = line.rfind(", ");
        PictureLine picture;
        if (at != std::string::npos && comma != std::string::npos &&
            std::sscanf(line.c_str() + comma + 2, "%d x %d", &picture.width, &picture.height) ==
                2) {
            return picture;
        }
    }
    return std::nullopt;
}

std::vector<std::string> pngFiles(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const std::string& name : folderContents(folder)) {
        if (name.ends_with(".png") && !name.ends_with(".truth.png")) names.push_back(name);
    }
    return names;
}

void cutTo(const TempFolder& folder, const std::string& name, std::size_t size) {
    std::vector<uint8_t> bytes = folder.read(name);
    ASSERT_GE(bytes.size(), size);
    bytes.resize(size);
    folder.write(name, bytes);
}

// A mono WAV of 16-bit PCM or 32-bit floats, its header written here byte by byte.
constexpr int kPcm = 1, kFloat = 3;
std::vector<uint8_t> wavFile(uint32_t rate, int format, const std::vector<uint8_t>& data) {
    const uint32_t bytesPerSample = format == kFloat ? 4 : 2;
    std::vector<uint8_t> file;
    auto text = [&](const char* word) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(word[i]));
    };
    auto number = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    text("RIFF");
    number(36 + static_cast<uint32_t>(data.size()), 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(static_cast<uint32_t>(format), 2);
    number(1, 2);
    number(rate, 4);
    number(rate * bytesPerSample, 4);
    number(bytesPerSample, 2);
    number(8 * bytesPerSample, 2);
    text("data");
    number(static_cast<uint32_t>(data.size()), 4);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

std::vector<float> sine(std::size_t count, double cyclesPerSample) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] =
            static_cast<float>(std::sin(2 * M_PI * cyclesPerSample * static_cast<double>(i)));
    return samples;
}

// Samples times `scale` as little-endian 16-bit integers or floats (the kind of `as`).
template <typename Sample>
std::vector<uint8_t> littleEndian(const std::vector<float>& samples, float scale, Sample as) {
    std::vector<uint8_t> bytes;
    for (float sample : samples) {
        as = static_cast<Sample>(sample * scale);
        uint8_t raw[sizeof(Sample)];
        std::memcpy(raw, &as, sizeof raw);
        bytes.insert(bytes.end(), raw, raw + sizeof raw);
    }
    return bytes;
}

// tulma's output for a recording against tulma-decode's stream (--raw) for the same one: the
// same run of the same engine, but that tulma-decode also demodulates a last partial block and
// ends where the recording ends.
TEST(DecodeStream, IsTulmasOwn) {
    const struct {
        std::string name;
        std::vector<std::string> synth;
        std::size_t cutTo; // bytes the recording is cut to; 0 keeps it whole
        std::vector<std::string> options;
        bool wholeBlocks;      // tulma demodulates every sample: the streams are equal
        long extraSamples = 0; // otherwise, with /C+0: the samples tulma leaves out
    } cases[] = {
        {"exact.bin", {"--lines", "21"}, 3 * 32768, {"/C+0", "/F+5000"}, true},
        {"longer.bin", {"--lines", "21"}, 0, {"/C+0"}, false, 21 * 4800 - 3 * 32768},
        {"exact.wav", {"--lines", "21"}, 44 + 3 * 32768, {"/S300", "/I"}, true},
        {"centred.wav",
         {"--lines", "14", "--zero-centred"},
         0,
         {"/Z", "/C+0"},
         false,
         14 * 4800 - 2 * 32768},
        {"card.voc", {"--lines", "21", "--rate", "9615.38", "--lost", "3,2"}, 0, {}, true},
        {"cut.voc", {"--lines", "21"}, 26 + 2 * (6 + 32762) + 6 + 1234, {"/C+0"}, false, 1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::vector<std::string> synth = c.synth;
        synth.push_back(c.name);
        ToolRun made = runSynth(folder, synth);
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
        if (c.cutTo > 0) cutTo(folder, c.name, c.cutTo);

        std::vector<std::string> tulma = {"./" + c.name, "tulma.img"};
        tulma.insert(tulma.end(), c.options.begin(), c.options.end());
        ToolRun byTulma = runTulma(folder, tulma);
        ASSERT_EQ(byTulma.exitStatus, 0) << byTulma.output;
        std::vector<std::string> decode = {"--raw", "-o", "decoded.png", c.name};
        decode.insert(decode.end(), c.options.begin(), c.options.end());
        ToolRun decoded = runDecode(folder, decode);
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
        EXPECT_TRUE(contains(decoded.output, "engine: tulma's, over the file as it is"))
            << decoded.output;

        std::vector<uint8_t> expected = folder.read("tulma.img"),
                             stream = folder.read("decoded.img");
        ASSERT_FALSE(expected.empty());
        if (c.wholeBlocks) {
            EXPECT_TRUE(stream == expected)
                << stream.size() << " pixels, tulma's " << expected.size();
            continue;
        }
        ASSERT_GT(stream.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stream.begin()));
        EXPECT_NEAR(static_cast<double>(stream.size() - expected.size()),
                    static_cast<double>(c.extraSamples), 1.0);
    }
}

TEST(DecodeClip, TenSecondsGiveTheirTwentyLines) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--seconds", "10", "clip.wav"}).exitStatus, 0);
    // tulma leaves the last 30464 samples out: two blocks of 32768, 13 lines.
    ASSERT_EQ(runTulma(folder, {"./clip.wav", "clip.img"}).exitStatus, 0);
    EXPECT_LT(folder.read("clip.img").size(), 2u * 32768);
    ToolRun decoded = runDecode(folder, {"clip.wav"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
    auto picture = pictureOf(decoded.output);
    ASSERT_TRUE(picture.has_value()) << decoded.output;
    EXPECT_GE(picture->height, 19);
    EXPECT_LE(picture->height, 20);
    EXPECT_TRUE(contains(decoded.output, "input: WAV, unsigned 8-bit mono, 9600 Hz, 10.00 s"))
        << decoded.output;
    auto written = readPictureFile(folder / "clip.png");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->height, picture->height);
}

// The blocks of the report, split at the empty lines between them.
std::vector<std::string> blocksOf(const std::string& printed) {
    std::vector<std::string> blocks;
    std::size_t at = 0;
    while (at < printed.size()) {
        std::size_t end = printed.find("\n\n", at);
        blocks.push_back(
            printed.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        at = end == std::string::npos ? printed.size() : end + 2;
    }
    return blocks;
}

TEST(DecodeMany, OneThatFailsLeavesTheOthers) {
    TempFolder folder;
    const std::vector<std::string> good = {"one.wav", "two.wav", "three.wav", "four.wav",
                                           "five.bin"};
    for (std::size_t i = 0; i < good.size(); ++i) {
        ToolRun made = runSynth(folder, {"--rate", i % 2 ? "11025" : "9600", "--lines", "12",
                                         "--snr", "25", "--seed", std::to_string(i + 1), good[i]});
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
    }
    folder.write("notes.txt", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
    std::vector<std::string> arguments = {"-j", "3", "one.wav", "notes.txt"};
    arguments.insert(arguments.end(), good.begin() + 1, good.end());
    ToolRun decoded = runDecode(folder, arguments);

    EXPECT_EQ(decoded.exitStatus, 1);
    EXPECT_TRUE(contains(decoded.errors,
                         "tulma-decode: error: cannot read notes.txt: format not recognised\n"))
        << decoded.errors;
    EXPECT_TRUE(contains(decoded.errors, "tulma-decode: 1 of 6 recordings failed\n"))
        << decoded.errors;
    // A line on standard error for each recording done, as it is no terminal.
    for (const std::string& name : good)
        EXPECT_TRUE(contains(decoded.errors, "] " + name + ": 2080 x ")) << name;
    std::vector<std::string> expected = {"five.png", "four.png", "one.png", "three.png", "two.png"};
    EXPECT_EQ(pngFiles(folder), expected) << "no picture for notes.txt";

    // Each block is whole: its name, then its own lines, in their order.
    std::vector<std::string> blocks = blocksOf(decoded.output);
    ASSERT_EQ(blocks.size(), good.size()) << decoded.output;
    for (const std::string& block : blocks) {
        std::string name = block.substr(0, block.find(":\n"));
        ASSERT_NE(std::find(good.begin(), good.end(), name), good.end()) << block;
        std::size_t input = block.find("  input: "), sync = block.find("  sync: found on "),
                    picture = block.find("  picture: " +
                                         fs::path(name).replace_extension(".png").string());
        EXPECT_TRUE(input != std::string::npos && sync != std::string::npos &&
                    picture != std::string::npos && input < sync && sync < picture)
            << block;
        EXPECT_EQ(countOf(block, "  input: "), 1) << block;
    }
}

// A user who may start no more threads (ulimit -u 1) gets every picture all the same: the
// recordings are decoded one at a time in the tool's own thread, and each picture is the one a
// run with threads gives, a converted one's too (its pixels then made as the engine gives them).
// Limits bind no root, so the run is made as the user nobody.
TEST(DecodeMany, WithNoThreadToBeHadEachIsDecodedInTurn) {
    if (geteuid() != 0) {
        std::printf("[ skipped  ] a run as another user (nobody) needs root\n");
        return;
    }
    TempFolder folder;
    const std::vector<std::string> names = {"r1.wav", "r2.wav", "r3.wav", "r4.bin", "r5.wav"};
    std::string list;
    for (const std::string& name : names) {
        std::vector<std::string> synth = {"--lines", "12", "--truth", name + ".truth", name};
        if (name == "r5.wav") synth.insert(synth.begin(), {"--rate", "11025"});
        ASSERT_EQ(runSynth(folder, synth).exitStatus, 0);
        list += " " + name;
    }
    ToolRun threaded = runDecode(folder, {"-q", "--output-dir", ".", "r1.wav", "r5.wav"});
    ASSERT_EQ(threaded.exitStatus, 0) << threaded.errors;
    const std::vector<uint8_t> expected = folder.read("r1.png"), converted = folder.read("r5.png");
    fs::remove(folder / "r1.png");
    fs::remove(folder / "r5.png");
    fs::permissions(folder.path(), fs::perms::all);
    // The leak checker of a sanitized build needs a thread of its own at the end.
    ToolRun limited = runShellCommand(
        folder, "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; "
                "setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'ulimit -u 1 && exec " +
                    quoted(decodeBinary()) + " -j 8" + list + "'");
    EXPECT_EQ(limited.exitStatus, 0) << limited.errors;
    EXPECT_EQ(countOf(limited.errors, "] "), 5) << limited.errors;
    for (const std::string& name : names) {
        EXPECT_TRUE(folder.exists(fs::path(name).replace_extension(".png"))) << name;
    }
    EXPECT_TRUE(folder.read("r1.png") == expected);
    EXPECT_TRUE(folder.read("r5.png") == converted);
}

// Under a limit of memory that one decode fits in but six at once do not, every recording is
// decoded all the same: one that runs out while others run is taken again, with fewer at a
// time, and none fails at random.
TEST(DecodeMany, MemoryThatRunsOutMeansFewerAtATime) {
#ifdef TULMA_SANITIZED_BUILD
    GTEST_SKIP() << "a sanitized build reserves more address space than the limit";
#endif
    TempFolder folder;
    std::string list;
    for (int i = 1; i <= 6; ++i) {
        std::string name = "b";
        name.append(std::to_string(i)).append(".bin");
        ASSERT_EQ(runSynth(folder, {"--lines", "600", "--truth", name + ".truth", name}).exitStatus,
                  0);
        list += " " + name;
    }
    ToolRun limited = runShellCommand(folder, "ulimit -v 200000 && exec " + quoted(decodeBinary()) +
                                                  " -q -j 6" + list);
    EXPECT_EQ(limited.exitStatus, 0) << limited.errors;
    EXPECT_EQ(limited.errors, "");
    for (int i = 1; i <= 6; ++i) {
        std::string picture = "b";
        picture.append(std::to_string(i)).append(".png");
        auto written = readPictureFile(folder / picture);
        ASSERT_TRUE(written.has_value()) << picture;
        EXPECT_GE(written->height, 598) << picture;
    }
}

// Many recordings at many jobs, failures of every stage among them (no audio, missing, a
// header's rate refused, a flat stream, too short): each failure is told once with its cause,
// each good recording gets its picture. The ThreadSanitizer workflow runs this.
TEST(DecodeMany, ManyAtATimeWithFailuresAmongThem) {
    TempFolder folder;
    std::vector<std::string> good;
    for (int i = 0; i < 10; ++i) {
        good.push_back("good" + std::to_string(i) + (i % 3 == 0 ? ".bin" : ".wav"));
        ToolRun made = runSynth(folder, {"--rate", i % 2 ? "11025" : "9600", "--lines", "8",
                                         "--seed", std::to_string(i + 1), good.back()});
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
    }
    folder.write("notes.txt", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
    folder.write("one-hertz.wav", wavFile(1, kPcm, std::vector<uint8_t>(4000, 0x10)));
    folder.write("zeros.bin", std::vector<uint8_t>(9600 * 4, 0));
    ASSERT_EQ(runSynth(folder, {"--seconds", "1", "short.wav"}).exitStatus, 0);
    const struct {
        std::string recording;
        std::string error;
    } failing[] = {
        {"notes.txt", "cannot read notes.txt: format not recognised"},
        {"missing.flac", "cannot read missing.flac: No such file or directory"},
        {"one-hertz.wav", "cannot read one-hertz.wav: its header gives 1 Hz"},
        {"zeros.bin", "no APT signal found in zeros.bin: it is flat"},
        {"short.wav", "short.wav is too short to find its lines"},
    };
    std::vector<std::string> arguments = {"-j", "8"};
    for (std::size_t i = 0; i < good.size(); ++i) {
        arguments.push_back(good[i]);
        if (i < std::size(failing)) arguments.push_back(failing[i].recording);
    }
    ToolRun decoded = runDecode(folder, arguments);

    EXPECT_EQ(decoded.exitStatus, 1);
    EXPECT_TRUE(contains(decoded.errors, "tulma-decode: 5 of 15 recordings failed\n"))
        << decoded.errors;
    for (const auto& f : failing) {
        EXPECT_EQ(countOf(decoded.errors, "tulma-decode: error: " + f.error), 1)
            << f.recording << "\n"
            << decoded.errors;
    }
    for (const std::string& name : good) {
        EXPECT_EQ(countOf(decoded.errors, "] " + name + ": 2080 x "), 1) << name << "\n"
                                                                         << decoded.errors;
        const std::string picture = fs::path(name).replace_extension(".png").string();
        auto made = readPictureFile(folder / picture);
        ASSERT_TRUE(made.has_value()) << picture;
        EXPECT_EQ(made->width, 2080);
    }
    EXPECT_EQ(blocksOf(decoded.output).size(), good.size()) << decoded.output;
}

TEST(DecodeProgress, ABarOnATerminalInPlaceOfTheLines) {
    TempFolder folder;
    // One at a time, a short recording and then a long one: the bar is drawn again when the main
    // thread wakes after the first is done, so the second must still be running then. Two short
    // ones could both be done before a busy machine lets it wake, and give no "1 of 2" bar.
    ASSERT_EQ(runSynth(folder, {"--lines", "12", "a.wav"}).exitStatus, 0);
    ASSERT_EQ(runSynth(folder, {"--lines", "400", "b.wav"}).exitStatus, 0);
    PtySession terminal(decodeBinary(), {"-j", "1", "a.wav", "b.wav"}, folder.path(),
                        startingTerminalSettings());
    ASSERT_TRUE(terminal.waitForEnd(120)) << terminal.printed();
    EXPECT_EQ(terminal.exitStatus(), 0) << terminal.printed();
    const std::string& shown = terminal.printed();
    // Redrawn in place, at the start and after each recording (the share of the work done
    // counts what the running one has read); cleared before each report. After the last report
    // the last bar stands whole, on a line that it ends.
    EXPECT_TRUE(contains(shown, "\r\033[K[")) << shown;
    EXPECT_TRUE(contains(shown, "] 0 of 2 done, ")) << shown;
    EXPECT_TRUE(contains(shown, "] 1 of 2 done, ")) << shown;
    std::size_t lastReport = shown.rfind("b.wav:");
    ASSERT_NE(lastReport, std::string::npos) << shown;
    EXPECT_TRUE(contains(shown, "a.wav:")) << shown;
    EXPECT_TRUE(shown.ends_with("\r\033[K[####################] 2 of 2 done, 100 %\r\n")) << shown;
    EXPECT_EQ(countOf(shown.substr(lastReport), " done, "), 1) << shown;
    EXPECT_FALSE(contains(shown, "tulma-decode: [1/2]"))
        << "a terminal gets the bar, not the lines";
}

// The bar never says 100 % before every recording is done, nor fills up.
TEST(DecodeProgress, TheBarIsFullOnlyWhenAllAreDone) {
    const struct {
        RunProgress progress;
        std::string text;
    } cases[] = {
        {{0, 30, 0.0, -1}, "[--------------------] 0 of 30 done, 0 %"},
        {{15, 30, 0.5, 90}, "[##########----------] 15 of 30 done, 50 %, about 1 min 30 s left"},
        {{29, 30, 0.9999, 0.2}, "[###################-] 29 of 30 done, 99 %, about 0 s left"},
        {{29, 30, 1.0, 0}, "[###################-] 29 of 30 done, 99 %, about 0 s left"},
        {{30, 30, 1.0, -1}, "[####################] 30 of 30 done, 100 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(progressText(c.progress), c.text);
}

// A signal that ends the run while the bar stands ends the bar's line first, so that what the
// shell prints next begins a line of its own. The recording is a named pipe that no one writes,
// so the run is sure to be under way.
TEST(DecodeProgress, AnInterruptEndsTheBarsLine) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        ASSERT_EQ(mkfifo((folder / "waiting.wav").c_str(), 0644), 0);
        PtySession terminal(decodeBinary(), {"waiting.wav"}, folder.path(),
                            startingTerminalSettings());
        ASSERT_TRUE(terminal.readUntil("] 0 of 1 done, 0 %")) << terminal.printed();
        terminal.sendSignal(signal);
        ASSERT_TRUE(terminal.waitForEnd(60)) << terminal.printed();
        EXPECT_EQ(terminal.endSignal(), signal) << terminal.printed();
        EXPECT_TRUE(terminal.printed().ends_with("] 0 of 1 done, 0 %\r\n")) << terminal.printed();
    }
}

TEST(DecodeErrors, EachNamesTheCauseAndTheWayOutAndLeavesNoPicture) {
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::string says;
        int lines = 1; // of the message: a command line's error adds the way to --help
    } cases[] = {
        {"not audio", {"notes.txt"}, "cannot read notes.txt: format not recognised"},
        {"missing", {"missing.flac"}, "cannot read missing.flac: No such file or directory"},
        {"a folder without recordings",
         {"folder.wav"},
         "the folder folder.wav holds no recording ("},
        {"empty", {"empty.bin"}, "empty.bin is too short to find its lines: 0.00 s"},
        {"no APT signal",
         {"noise.wav"},
         "no APT signal found in noise.wav: the lines do not repeat twice a second ("},
        {"too short", {"short.wav"}, "short.wav is too short to find its lines: 1.00 s"},
        {"a .voc that SoX wrote",
         {"sox.voc"},
         "tulma's engine stops at the start of sox.voc: \"Input file block size too big.\": its "
         "sound block is longer"},
        {"--rate with a .bin",
         {"--rate", "11025", "card.bin"},
         "--rate does not apply to card.bin: tulma's engine reads every .voc and .bin as it is"},
        {"an output folder that cannot be written",
         {"--output-dir", "nowhere", "card.bin"},
         "cannot write into the output folder nowhere: No such file or directory (make it first, "
         "or name another)"},
        {"a picture into a folder",
         {"-o", "folder.wav", "card.bin"},
         "cannot write folder.wav: it is a folder"},
        {"a picture over its recording",
         {"-o", "card.bin", "card.bin"},
         "would replace the recording card.bin"},
        {"standard input without -o", {"-"}, "a recording from standard input needs -o FILE", 2},
        // A header's rate that --rate would refuse is refused before anything is converted.
        {"a header of 1 Hz",
         {"one-hertz.wav"},
         "cannot read one-hertz.wav: its header gives 1 Hz, outside the 1000 to 10000000 Hz that "
         "can be decoded; "
         "give the rate it was made at with --rate HZ"},
        {"a header of 999 Hz",
         {"slow.wav"},
         "cannot read slow.wav: its header gives 999 Hz, outside the 1000 to"},
        {"a rate too low for the subcarrier",
         {"four-k.wav"},
         "no APT signal found in four-k.wav: at the header's 4000 Hz the 2400 Hz subcarrier cannot "
         "be carried"},
        // Endless input that is no audio is refused from its first bytes, not held until the
        // disk is full.
        {"endless zeros",
         {"-o", "zeros.png", "/dev/zero"},
         "cannot read /dev/zero: format not recognised in its first 65536 bytes"},
        {"endless noise",
         {"-o", "noise.png", "/dev/urandom"},
         "cannot read /dev/urandom: format not recognised in its first 65536 bytes"},
        // Streams of one level are told as such, not by the period of the engine's blocks.
        {"a constant level",
         {"dc.wav"},
         "no APT signal found in dc.wav: it is flat, 100.0 % of its samples being "},
        {"floats that are no numbers", {"nan.wav"}, "no APT signal found in nan.wav: it is flat"},
        {"denormal floats",
         {"denormal.wav"},
         "denormal.wav: it is flat, 100.0 % of its samples being 128"},
        {"a file of zeros",
         {"zeros.bin"},
         "zeros.bin: it is flat, 100.0 % of its samples being 0: silence"},
        {"a scale that saturates",
         {"/S4095", "card11.wav"},
         "no APT signal found in card11.wav: tulma's engine saturated its stream at 255, "},
        {"samples taken as centred on 0",
         {"/Z", "card11.wav"},
         "card11.wav: the lines repeat twice a second (measured 5512."},
        {"a repeat after every pixel",
         {"/C+1", "card11.wav"},
         "bad tulma options /C+1: /C+1 repeats one pixel for ever",
         2},
    };
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--lines", "12", "card.bin"}).exitStatus, 0);
    ASSERT_EQ(runSynth(folder, {"--seconds", "1", "short.wav"}).exitStatus, 0);
    folder.write("notes.txt", {'x', 'y', 'z', '\n'});
    folder.write("empty.bin", {});
    fs::create_directory(folder / "folder.wav");
    // A 16-bit recording of noise alone.
    ASSERT_TRUE(
        writeWav16(folder / "noise.wav", Pcm16{[] {
                                                   std::vector<int16_t> noise(11025 * 20);
                                                   uint32_t state = 1;
                                                   for (int16_t& s : noise) {
                                                       state = state * 1664525u + 1013904223u;
                                                       s = static_cast<int16_t>(state >> 18) - 8192;
                                                   }
                                                   return noise;
                                               }(),
                                               1, 11025}));
    ASSERT_EQ(runSynth(folder, {"--rate", "11025", "--lines", "12", "card11.wav"}).exitStatus, 0);
    folder.write("one-hertz.wav", wavFile(1, kPcm, std::vector<uint8_t>(4000, 0x10)));
    folder.write("slow.wav", wavFile(999, kPcm, std::vector<uint8_t>(40000, 0x10)));
    folder.write(
        "four-k.wav",
        wavFile(4000, kPcm, littleEndian(sine(4000 * 20, 1000.0 / 4000), 8000.0f, int16_t{})));
    folder.write("dc.wav",
                 wavFile(11025, kPcm,
                         littleEndian(std::vector<float>(11025 * 20, 1.0f), 5000.0f, int16_t{})));
    folder.write(
        "nan.wav",
        wavFile(11025, kFloat, littleEndian(std::vector<float>(11025 * 20, NAN), 1.0f, float{})));
    // Denormals of both signs, the loudest 2e-42 of full scale.
    std::vector<float> faint = sine(11025 * 20, 2400.0 / 11025);
    for (float& sample : faint) sample *= 2e-42f;
    folder.write("denormal.wav", wavFile(11025, kFloat, littleEndian(faint, 1.0f, float{})));
    folder.write("zeros.bin", std::vector<uint8_t>(9600 * 20, 0));
    // SoX writes a whole recording as one sound block.
    ToolRun sox =
        runProgram(folder, "sox", {"-r", "9600", "-t", "u8", "-c", "1", "card.bin", "sox.voc"});
    bool haveSox = sox.exitStatus == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "a .voc that SoX wrote" && !haveSox) {
            std::printf("[ skipped  ] %s: sox (Debian's package sox) is not installed\n",
                        c.name.c_str());
            continue;
        }
        FolderSnapshot before = snapshotOf(folder);
        ToolRun decoded = runDecode(folder, c.arguments);
        EXPECT_EQ(decoded.exitStatus, 1);
        EXPECT_TRUE(decoded.errors.starts_with("tulma-decode: error: ")) << decoded.errors;
        EXPECT_TRUE(contains(decoded.errors, c.says)) << decoded.errors;
        EXPECT_EQ(countOf(decoded.errors, "\n"), c.lines) << decoded.errors;
        EXPECT_TRUE(snapshotOf(folder) == before) << "the folder changed";
    }
}

// Before any recording is decoded, every output of the batch is held against every recording
// and every other output by the file it leads to, links followed; a name given twice, an empty
// name and a file that is no recording are told first. Nothing in the folder changes.
TEST(DecodeBatch, OutputsAreHeldAgainstEveryRecordingBeforeAnyWork) {
    const struct {
        std::string name;
        std::string setup;     // shell commands run in the folder first
        std::string arguments; // as typed after tulma-decode, with any redirection
        std::string says;
    } cases[] = {
        {"a picture that links to another recording", "ln -s b.bin a.png", "-q a.wav b.bin",
         "the output a.png of a.wav would replace the recording b.bin: name another output"},
        {"the same, one at a time", "ln -s b.bin a.png", "-q -j 1 a.wav b.bin",
         "the output a.png of a.wav would replace the recording b.bin"},
        {"a raw stream that links to another recording", "ln -s b.bin a.img", "--raw a.wav b.bin",
         "the output a.img of a.wav would replace the recording b.bin"},
        {"a picture that is a hard link of another recording", "ln b.bin a.png", "b.bin a.wav",
         "the output a.png of a.wav would replace the recording b.bin"},
        {"a folder and a link to it",
         "mkdir p && ln -s p q && cp a.wav p/x.wav && cp b.bin p/x.bin", "p/x.wav q/x.bin",
         "p/x.wav and q/x.bin would both give p/x.png (as q/x.png): decode them one at a time"},
        {"a dangling link to another picture", "ln -s b.png a.png", "a.wav b.bin",
         "a.wav and b.bin would both give a.png (as b.png)"},
        {"one recording given twice", "", "a.wav a.wav", "a.wav is given twice"},
        {"one recording under two names", "", "a.wav ./a.wav",
         "a.wav and ./a.wav are one recording, given twice"},
        {"one recording and its hard link", "ln a.wav c.wav", "a.wav c.wav",
         "a.wav and c.wav are one recording, given twice"},
        {"the table under the picture's name", "", "--satellite 19 --temperature-csv a.png a.wav",
         "the table's name is the picture's: a.png"},
        {"the raw stream under the picture's name", "", "--raw -o out.img a.wav",
         "the raw stream's name is the picture's: out.img"},
        {"the control points under the table's name", "echo orbit > x.tle",
         "--tle x.tle --satellite 19 --temperature-csv t.csv --geolocation t.csv a.wav",
         "the control points' name is the table's: t.csv"},
        {"a map's world file that links to another recording",
         "echo orbit > x.tle && ln -s b.bin a.pgw",
         "--tle x.tle --satellite 19 --project mercator a.wav b.bin",
         "the output a.pgw of a.wav would replace the recording b.bin"},
        {"a composite that links to a recording", "echo orbit > x.tle && ln -s b.bin c.tif",
         "--tle x.tle --satellite 19 --project mercator --area 40,0,50,10 --compose c.tif a.wav "
         "b.bin",
         "the recording b.bin is the composite's name (as c.tif): give --compose another"},
        {"a composite's pass table over a recording",
         "echo orbit > x.tle && ln -s b.bin c.passes.csv",
         "--tle x.tle --satellite 19 --project mercator --area 40,0,50,10 --compose c.tif a.wav "
         "b.bin",
         "the recording b.bin is the composite's name (as c.passes.csv): give --compose another"},
        {"the control points over the recording", "echo orbit > x.tle",
         "--tle x.tle --satellite 19 --geolocation a.wav a.wav",
         "the output a.wav of a.wav would replace the recording a.wav"},
        {"standard output appended to the recording on standard input", "",
         "-o - - < a.wav >> a.wav", "standard output is the recording on standard input"},
        {"standard output appended to the recording", "", "-o - a.wav >> a.wav",
         "standard output is the recording a.wav"},
        {"a picture given as a recording", "", "a.truth.png",
         "cannot read a.truth.png: format not recognised (it is a PNG picture, not a recording)"},
        {"an empty picture name", "", "-o '' a.wav", "-o is given an empty value"},
        {"an empty output folder", "", "--output-dir '' a.wav",
         "--output-dir is given an empty value"},
        {"an empty table name", "", "--satellite 19 --temperature-csv= a.wav",
         "--temperature-csv is given an empty value"},
        {"an empty recording name", "", "''", "an empty argument names no file"},
        {"a recording whose name begins with '-'", "", "-rec.wav",
         "unknown option -r (a recording whose name begins with '-' follows '--')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ASSERT_EQ(runSynth(folder, {"--lines", "12", "a.wav"}).exitStatus, 0);
        ASSERT_EQ(runSynth(folder, {"--lines", "12", "b.bin"}).exitStatus, 0);
        if (!c.setup.empty()) {
            ASSERT_EQ(runShellCommand(folder, c.setup).exitStatus, 0) << c.setup;
        }
        FolderSnapshot before = snapshotOf(folder);
        ToolRun decoded = runShellCommand(folder, quoted(decodeBinary()) + " " + c.arguments);
        EXPECT_EQ(decoded.exitStatus, 1);
        EXPECT_TRUE(decoded.errors.starts_with("tulma-decode: error: " + c.says)) << decoded.errors;
        EXPECT_EQ(decoded.output, "");
        EXPECT_TRUE(snapshotOf(folder) == before) << "the folder changed";
    }
}

// A folder given as a recording stands for the recordings in it, in its subfolders too with
// --recursive: their pictures beside each, or under --output-dir at the same paths.
TEST(DecodeArchive, AFolderIsEveryRecordingInIt) {
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::vector<std::string> pictures; // every .png made, beside the true pictures
    } cases[] = {
        {"the folder alone", {"-q", "archive"}, {"archive/a.png", "archive/b.png"}},
        {"its subfolders too",
         {"-q", "--recursive", "archive"},
         {"archive/a.png", "archive/b.png", "archive/night/c.png", "archive/night/late/d.png"}},
        {"under an output folder",
         {"-q", "--recursive", "--output-dir", "pictures", "archive"},
         {"pictures/a.png", "pictures/b.png", "pictures/night/c.png", "pictures/night/late/d.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        fs::create_directories(folder / "archive" / "night" / "late");
        fs::create_directory(folder / "pictures");
        for (const char* name : {"archive/a.wav", "archive/B.BIN", "archive/night/c.wav",
                                 "archive/night/late/d.wav"}) {
            ASSERT_EQ(
                runSynth(folder, {"--lines", "12", "--truth", std::string(name) + ".truth", name})
                    .exitStatus,
                0);
        }
        fs::rename(folder / "archive" / "B.BIN", folder / "archive" / "b.bin"); // any case is taken
        folder.write("archive/notes.txt", {'n', 'o', '\n'});
        folder.write("archive/.hidden.wav", {'n', 'o', '\n'});
        ToolRun decoded = runDecode(folder, c.arguments);
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
        std::vector<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
            if (entry.path().extension() == ".png")
                made.push_back(entry.path().lexically_relative(folder.path()));
        }
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.pictures);
        for (const std::string& picture : made) {
            auto written = readPictureFile(folder / picture);
            ASSERT_TRUE(written.has_value()) << picture;
            EXPECT_EQ(written->width, 2080) << picture;
        }
    }
    // A folder with no recording at its top says where the others are.
    TempFolder folder;
    fs::create_directories(folder / "deep" / "down");
    ASSERT_EQ(runSynth(folder, {"--lines", "12", "deep/down/x.wav"}).exitStatus, 0);
    ToolRun decoded = runDecode(folder, {"deep"});
    EXPECT_EQ(decoded.exitStatus, 1);
    EXPECT_TRUE(
        decoded.errors.starts_with("tulma-decode: error: the folder deep holds no recording ("))
        << decoded.errors;
    EXPECT_TRUE(contains(decoded.errors, ": give --recursive for those in its subfolders\n"))
        << decoded.errors;
}

// What the input line says of a stereo recording reads as a sentence: the mix, or one channel.
TEST(DecodeReport, SaysWhichChannelOfAStereoRecordingWasTaken) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--rate", "11025", "--lines", "12", "card.wav"}).exitStatus, 0);
    ToolRun sox = runProgram(folder, "sox", {"card.wav", "-b", "16", "-c", "2", "stereo.wav"});
    ASSERT_EQ(sox.exitStatus, 0) << "sox (Debian's package sox) makes the stereo recording: "
                                 << sox.errors;
    const struct {
        std::string channel;
        std::string says;
    } cases[] = {
        {"mix", "Signed 16 bit PCM, 11025 Hz, stereo mixed to mono, 6.00 s\n"},
        {"left", "Signed 16 bit PCM, 11025 Hz, stereo, the left channel alone, 6.00 s\n"},
        {"right", "Signed 16 bit PCM, 11025 Hz, stereo, the right channel alone, 6.00 s\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        ToolRun decoded =
            runDecode(folder, {"--channel", c.channel, "-o", c.channel + ".png", "stereo.wav"});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
        EXPECT_TRUE(contains(decoded.output, "  input: WAV (Microsoft), " + c.says))
            << decoded.output;
    }
}

// A header that gives no length (a FLAC whose STREAMINFO says 0 samples, as the format allows;
// an Ogg cut short, whose end cannot be found) sets no end to fall short of, and the progress
// follows the recording's bytes; a FLAC cut short after a header that gives its length is
// still told so.
TEST(DecodeLength, AHeaderThatGivesNoLengthSetsNoEndToFallShortOf) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--rate", "11025", "--lines", "12", "card.wav"}).exitStatus, 0);
    for (const char* made : {"card.flac", "card.ogg"}) {
        ToolRun sox = runProgram(folder, "sox", {"card.wav", made});
        if (sox.exitStatus == 127) GTEST_SKIP() << "sox is not installed (Debian's package sox)";
        ASSERT_EQ(sox.exitStatus, 0) << sox.errors;
    }
    // STREAMINFO follows "fLaC" and its block head: its 36-bit total of samples is the low
    // nibble of byte 21 and bytes 22 to 25 of the file.
    std::vector<uint8_t> flac = folder.read("card.flac");
    ASSERT_TRUE(flac.size() > 42 && std::memcmp(flac.data(), "fLaC", 4) == 0 &&
                (flac[4] & 0x7f) == 0);
    flac[21] &= 0xf0;
    std::fill(flac.begin() + 22, flac.begin() + 26, uint8_t{0});
    folder.write("unknown.flac", flac);
    std::vector<uint8_t> ogg = folder.read("card.ogg");
    folder.write("cut.ogg",
                 {ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() * 2 / 3)});
    std::vector<uint8_t> whole = folder.read("card.flac");
    folder.write("cut.flac", {whole.begin(),
                              whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3)});

    const struct {
        std::string recording;
        bool lengthKnown;
    } cases[] = {{"unknown.flac", false}, {"cut.ogg", false}, {"cut.flac", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recording);
        ToolRun decoded = runDecode(folder, {c.recording});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
        EXPECT_EQ(contains(decoded.output, "note: it ends early, after "), c.lengthKnown)
            << decoded.output;
        EXPECT_FALSE(contains(decoded.output, "e+")) << decoded.output;
        ASSERT_TRUE(pictureOf(decoded.output).has_value()) << decoded.output;

        auto opened = RecordingInput::open((folder / c.recording).string(), DecodeSettings{});
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        const std::unique_ptr<RecordingInput>& input = *opened;
        if (c.lengthKnown) {
            EXPECT_GT(input->expectedBytes(), 0);
        } else {
            EXPECT_EQ(input->expectedBytes(), 0);
            auto bytes = input->bytesOfRecording();
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->second, static_cast<int64_t>(fs::file_size(folder / c.recording)));
        }
    }
}

TEST(DecodeOutput, APictureIsReplacedOnlyWhenTheNewOneIsComplete) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--lines", "12", "pass.bin"}).exitStatus, 0);
    folder.write("pass.png", {'o', 'l', 'd'});
    fs::permissions(folder / "pass.png",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A failing decode of a recording of that name keeps the old picture.
    folder.write("pass.wav", {'n', 'o', 'p', 'e'});
    EXPECT_EQ(runDecode(folder, {"pass.wav"}).exitStatus, 1);
    EXPECT_EQ(folder.read("pass.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));

    ToolRun decoded = runDecode(folder, {"pass.bin"});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
    auto picture = readPictureFile(folder / "pass.png");
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 2080);
    EXPECT_EQ(fs::status(folder / "pass.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folderContents(folder),
              (std::vector<std::string>{"pass.bin", "pass.png", "pass.truth.png", "pass.wav"}));
}

TEST(DecodeOutput, ReadsStandardInputAndWritesStandardOutput) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--rate", "11025", "--lines", "12", "card.wav"}).exitStatus, 0);
    ToolRun fromFile = runDecode(folder, {"-q", "card.wav"});
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.errors;
    EXPECT_EQ(fromFile.output, "") << "--quiet prints nothing but errors";
    EXPECT_EQ(fromFile.errors, "");

    std::vector<uint8_t> recording = folder.read("card.wav");
    ToolRun piped =
        runDecode(folder, {"-", "-o", "-"}, std::string(recording.begin(), recording.end()));
    ASSERT_EQ(piped.exitStatus, 0) << piped.errors;
    // The picture goes to standard output, and so the report to standard error.
    std::vector<uint8_t> picture = folder.read("card.png");
    EXPECT_TRUE(piped.output == std::string(picture.begin(), picture.end()));
    EXPECT_TRUE(contains(piped.errors,
                         "standard input:\n  input: WAV (Microsoft), Unsigned 8 bit PCM, 11025 Hz"))
        << piped.errors;
    EXPECT_TRUE(contains(piped.errors, "  picture: standard output, 2080 x ")) << piped.errors;
}

} // namespace

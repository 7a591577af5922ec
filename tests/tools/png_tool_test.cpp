// tulma-png as a user meets it: the built program in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/support/tool_chain.h"

namespace {

std::vector<uint8_t> ramp(std::size_t count) {
    std::vector<uint8_t> pixels(count);
    for (std::size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(i % 251);
    return pixels;
}

TEST(PngTool, CutsLinesOfTheGivenWidth) {
    TempFolder folder;
    std::vector<uint8_t> pixels = ramp(3 * 4800 + 100);
    folder.write("stream.img", pixels);
    struct Cut {
        std::vector<std::string> options;
        int width, height;
    };
    const Cut cases[] = {
        {{}, 4800, 3}, {{"--width", "1000"}, 1000, 14}, {{"--width=14500"}, 14500, 1}};
    for (const Cut& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"stream.img", "cut.png"});
        ToolRun run = runPng(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output, "picture: cut.png, " + std::to_string(c.width) + " x " +
                                  std::to_string(c.height) + "\n");
        auto picture = readPictureFile(folder / "cut.png");
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        EXPECT_EQ(picture->pixels,
                  std::vector<uint8_t>(pixels.begin(), pixels.begin() + c.width * c.height));
    }
}

TEST(PngTool, LaysLinesOutAsAptWordsAndKeepsAChannel) {
    TempFolder folder;
    // Lines of 4160 pixels, two a word: the first half of each line 10, the second 200.
    std::vector<uint8_t> pixels;
    for (int line = 0; line < 2; ++line) {
        pixels.insert(pixels.end(), 2080, 10);
        pixels.insert(pixels.end(), 2080, 200);
    }
    folder.write("stream.img", pixels);
    struct Channel {
        std::string channel;
        int width;
        uint8_t first, last;
    };
    const Channel cases[] = {{"both", 2080, 10, 200}, {"a", 1040, 10, 10}, {"b", 1040, 200, 200}};
    for (const Channel& c : cases) {
        SCOPED_TRACE(c.channel);
        ToolRun run = runPng(
            folder, {"--width", "4160", "--apt", "--channel", c.channel, "stream.img", "apt.png"});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        auto picture = readPictureFile(folder / "apt.png");
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, 2);
        EXPECT_EQ(picture->at(0, 1), c.first);
        EXPECT_EQ(picture->at(c.width - 1, 1), c.last);
    }
}

TEST(PngTool, NormalizesFromPercentilesWithoutWedges) {
    TempFolder folder;
    std::vector<uint8_t> pixels(4800 * 2);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(100 + i % 50);
    folder.write("stream.img", pixels);
    ToolRun run = runPng(folder, {"--normalize", "stream.img", "n.png"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(
        run.output.find("contrast: from the 1st and 99th percentiles, black 100.0, white 149.0"),
        std::string::npos)
        << run.output;
    auto picture = readPictureFile(folder / "n.png");
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(*std::min_element(picture->pixels.begin(), picture->pixels.end()), 0);
    EXPECT_EQ(*std::max_element(picture->pixels.begin(), picture->pixels.end()), 255);
}

struct Refusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
};

// A clear message on standard error, status 1, and the folder as it was: no output, no
// temporary file, the input whole.
TEST(PngTool, RefusesWhatItCannotUse) {
    std::mt19937 random(5);
    std::vector<uint8_t> noise(20 * 4800);
    for (auto& p : noise) p = static_cast<uint8_t>(random());
    const std::string tooLong(252, 'n');
    const Refusal cases[] = {
        {"no arguments",
         {},
         "an input and an output name are needed\nTry 'tulma-png --help' for more information."},
        {"one name", {"short.img"}, "an input and an output name are needed"},
        {"unknown option last", {"short.img", "out.png", "--bogus"}, "unknown option --bogus"},
        {"missing input",
         {"gone.img", "out.png"},
         "cannot read gone.img: No such file or directory"},
        {"empty input", {"empty.img", "out.png"}, "empty.img is empty"},
        {"too wide",
         {"--width", "5000", "short.img", "out.png"},
         "the width 5000 is larger than the input, which holds 4900 pixels"},
        {"too short for --auto",
         {"--auto", "short.img", "out.png"},
         "short.img is too short to find its lines"},
        {"no sync",
         {"--auto", "noise.img", "out.png"},
         "no sync found in noise.img: the stream does not repeat itself as an APT picture does, "
         "twice a second: the "
         "recording holds no APT signal, or it was not at 9600 samples a second"},
        {"one level",
         {"--auto", "flat.img", "out.png"},
         "no line period found in flat.img: the stream does not repeat itself"},
        {"bad width", {"--width", "wide", "short.img", "out.png"}, "bad value for --width"},
        {"channel alone", {"--channel", "a", "short.img", "out.png"}, "--channel needs --apt"},
        {"bad tulma run",
         {"--tulma", "pass.mp3", "short.img", "out.png"},
         "--tulma \"pass.mp3\" is not a command line tulma takes: tulma says \"I can only process "
         ".WAV, .VOC, or .BIN files!\""},
        {"tulma run with an open quote",
         {"--tulma", "'my pass.wav", "short.img", "out.png"},
         "a single quote is not closed"},
        {"a run that drops every pair",
         {"--tulma", "pass.wav /C-1", "short.img", "out.png"},
         "is no run that makes a stream: /C-1 drops every sample pair: such a run writes no pixel"},
        {"blocks too short for the adjustments",
         {"--tulma", "pass.voc /E-256 /O-256", "--block", "100", "short.img", "out.png"},
         "/E-256 does not fit a .VOC sound block of 100 samples: tulma stops at the first block"},
        {"a folder as input", {"folder", "out.png"}, "cannot read folder"},
        {"no folder",
         {"short.img", "nowhere/out.png"},
         "cannot write nowhere/out.png: No such file or directory"},
        {"a folder as output", {"short.img", "folder"}, "cannot write folder: it is a folder"},
        {"output is the input",
         {"short.img", "short.img"},
         "cannot write short.img: it is the input short.img; give another output name"},
        {"output is the input by a hard link",
         {"short.img", "hard.img"},
         "cannot write hard.img: it is the input short.img"},
        {"output is the input by a symbolic link",
         {"short.img", "soft.img"},
         "cannot write soft.img: it is the input short.img"},
        {"input is the output by a symbolic link",
         {"soft.img", "./short.img"},
         "cannot write ./short.img: it is the input soft.img"},
        {"a name too long for the folder", {"short.img", tooLong + ".png"}, "File name too long"},
        {"a full device",
         {"short.img", "/dev/full"},
         "cannot write /dev/full: No space left on device"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("empty.img", {});
        folder.write("short.img", ramp(4900));
        folder.write("noise.img", noise);
        folder.write("flat.img", std::vector<uint8_t>(20 * 4800, 90));
        std::filesystem::create_directory(folder / "folder");
        std::filesystem::create_hard_link(folder / "short.img", folder / "hard.img");
        std::filesystem::create_symlink("short.img", folder / "soft.img");
        FolderSnapshot before = snapshotOf(folder);
        ToolRun run = runPng(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(run.errors.starts_with("tulma-png: error: ")) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'),
                  run.errors.find("Try 'tulma-png --help'") == std::string::npos ? 1 : 2)
            << run.errors;
        EXPECT_EQ(snapshotOf(folder), before);
    }
}

bool isPngFile(const std::vector<uint8_t>& bytes) {
    return bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
           bytes[3] == 'G';
}

// Outputs that are more than a new file: a long name, links, a device, a picture being
// replaced, standard output; and standard input as the input.
TEST(PngTool, WritesWhereverTheOutputLeads) {
    const std::string longName = std::string(245, 'p') + ".png"; // 249 characters
    struct Lead {
        std::string name;
        std::vector<std::string> arguments;
        std::string picture;   // where the PNG must stand afterwards ("" for standard output)
        std::string link;      // a link that must still be one, to this target
        bool replaces = false; // an older picture.png (mode 0640) is there first
    };
    const Lead cases[] = {
        {"a 249-character name", {"stream.img", longName}, longName, ""},
        {"a link to a device", {"stream.img", "null.png"}, "", "/dev/null"},
        {"a link to a picture", {"stream.img", "link.png"}, "picture.png", "picture.png", true},
        {"a picture replaced", {"stream.img", "picture.png"}, "picture.png", "", true},
        {"standard output", {"stream.img", "-"}, "", ""},
        {"standard input", {"-", "picture.png"}, "picture.png", ""},
    };
    std::vector<uint8_t> stream = ramp(3 * 4800 + 100);
    for (const Lead& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("stream.img", stream);
        std::filesystem::create_symlink("/dev/null", folder / "null.png");
        std::filesystem::create_symlink("picture.png", folder / "link.png");
        if (c.replaces) {
            folder.write("picture.png", {'o', 'l', 'd'});
            std::filesystem::permissions(folder / "picture.png", std::filesystem::perms(0640));
        }
        ToolRun run = runTool(pngBinary(), c.arguments, folder.path(),
                              c.arguments[0] == "-" ? std::string(stream.begin(), stream.end())
                                                    : std::string());
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        std::string report = "picture: " + c.arguments[1] + ", 4800 x 3\n";
        if (c.arguments[1] == "-") {
            EXPECT_TRUE(isPngFile(std::vector<uint8_t>(run.output.begin(), run.output.end())));
            EXPECT_EQ(run.errors, report); // the report makes way for the picture
        } else {
            EXPECT_EQ(run.output, report);
            EXPECT_EQ(run.errors, "");
        }
        if (!c.picture.empty()) {
            EXPECT_TRUE(isPngFile(folder.read(c.picture)));
            if (c.replaces) {
                EXPECT_EQ(std::filesystem::status(folder / c.picture).permissions(),
                          std::filesystem::perms(0640));
            }
        }
        if (!c.link.empty()) {
            ASSERT_TRUE(std::filesystem::is_symlink(folder / c.arguments[1]));
            EXPECT_EQ(std::filesystem::read_symlink(folder / c.arguments[1]), c.link);
        }
        // The stream and the two links, and the picture where there was none.
        std::size_t expected = 3 + (c.replaces || !c.picture.empty() ? 1 : 0);
        EXPECT_EQ(folderContents(folder).size(), expected)
            << testing::PrintToString(folderContents(folder));
    }
}

// A file-size limit, a report that cannot be written and closed standard streams.
TEST(PngTool, LimitsAndClosedStreamsGiveMessages) {
    TempFolder folder;
    std::mt19937 random(9);
    std::vector<uint8_t> noise(20 * 4800); // a picture that does not compress below the limit
    for (auto& p : noise) p = static_cast<uint8_t>(random());
    folder.write("stream.img", noise);
    folder.write("picture.png", {'o', 'l', 'd'});
    const std::string tool = quoted(pngBinary());
    ToolRun limited =
        runShellCommand(folder, "ulimit -f 4 && exec " + tool + " stream.img picture.png");
    EXPECT_EQ(limited.exitStatus, 1);
    EXPECT_EQ(limited.errors, "tulma-png: error: cannot write picture.png: File too large\n");
    EXPECT_EQ(folder.read("picture.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(folderContents(folder), (std::vector<std::string>{"picture.png", "stream.img"}));

    ToolRun full = runShellCommand(folder, "exec " + tool + " stream.img full.png >/dev/full");
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.errors,
              "tulma-png: error: cannot write to standard output: No space left on device\n");

    // With standard output closed, nothing the tool opens takes its place: the picture is the
    // same as with it open, and the report is lost, not written into a file.
    ASSERT_EQ(runPng(folder, {"stream.img", "open.png"}).exitStatus, 0);
    ToolRun closed = runShellCommand(folder, "exec " + tool + " stream.img closed.png >&-");
    EXPECT_EQ(closed.exitStatus, 0) << closed.errors;
    EXPECT_EQ(folder.read("closed.png"), folder.read("open.png"));
    EXPECT_EQ(folder.read("stream.img"), noise);
}

// PNG allows pictures of 2^31 - 1 lines; libpng's own limit for a writer is a million.
TEST(PngTool, WritesPicturesOfMoreThanAMillionLines) {
    TempFolder folder;
    folder.write("column.img", ramp(1000001));
    ToolRun run = runPng(folder, {"--width", "1", "column.img", "column.png"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, "picture: column.png, 1 x 1000001\n");
    std::vector<uint8_t> png = folder.read("column.png");
    ASSERT_GE(png.size(), 24u);
    auto bigEndian = [&](std::size_t at) {
        return static_cast<uint32_t>(png[at]) << 24 | static_cast<uint32_t>(png[at + 1]) << 16 |
               static_cast<uint32_t>(png[at + 2]) << 8 | png[at + 3];
    };
    EXPECT_EQ(bigEndian(16), 1u);       // IHDR: the width
    EXPECT_EQ(bigEndian(20), 1000001u); // and the height
}

// A stream of 2 GiB cut into lines of one pixel would give more lines than a PNG holds: it is
// refused at once, before any of it is read.
TEST(PngTool, RefusesMoreLinesThanAPictureHolds) {
    TempFolder folder;
    folder.write("huge.img", {});
    std::filesystem::resize_file(folder / "huge.img",
                                 std::uintmax_t{1} << 31); // sparse: takes no disk
    ToolRun run = runPng(folder, {"--width", "1", "huge.img", "huge.png"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(
        run.errors,
        "tulma-png: error: huge.img gives more than 2147483647 lines, more than a picture holds: "
        "give a larger --width\n");
    EXPECT_EQ(folderContents(folder), std::vector<std::string>{"huge.img"});
}

// --auto says how tulma ran: as --tulma tells it (quoted as in a shell), or the .WAV start
// values it assumes, first of all, so that a wrong assumption is seen.
TEST(PngTool, TellsTheRunOfTulmaItWorksFrom) {
    TempFolder folder;
    ChainRun chain = runChain(folder, "card.wav", {"--lines", "8"}, {"/C+0"}, {"--auto"});
    ASSERT_EQ(chain.png.exitStatus, 0) << chain.png.errors;
    EXPECT_TRUE(chain.png.output.starts_with(
        "tulma run assumed: the .WAV start values /E+0 /O+0 /C-480 /F+0; "
        "give --tulma \"ARGS\" when it ran otherwise\n"))
        << chain.png.output;
    EXPECT_NE(chain.png.output.find("tulma ran with: /E+0 /O+0 /C-480 /F+0"), std::string::npos);
    ToolRun told =
        runPng(folder, {"--auto", "--tulma", "'my card.wav' /C+0", "stream.img", "told.png"});
    ASSERT_EQ(told.exitStatus, 0) << told.errors;
    EXPECT_EQ(told.output.find("assumed"), std::string::npos) << told.output;
    EXPECT_NE(told.output.find("tulma ran with: /E+0 /O+0 /C+0 /F+0"), std::string::npos)
        << told.output;
}

} // namespace

// tulma-synth as a user meets it: the built program in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "apt/picture_file.h"
#include "formats/sample_formats.h"
#include "tests/tools/support/tool_chain.h"

namespace {

std::vector<std::string> folderContents(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct Made {
    std::string name;
    std::vector<std::string> arguments;
    std::size_t bytes;
    std::string truthName;
    int truthLines;
};

TEST(SynthTool, WritesTheRecordingAndItsTruePicture) {
    const Made cases[] = {
        {"card.wav", {"--lines", "4"}, 44 + 4 * 4800, "card.truth.png", 4},
        {"card.bin", {"--seconds", "1.5"}, 3 * 4800, "card.truth.png", 3},
        // 9615 samples a second less 3 + 2 after the first two blocks of 4000.
        {"card.voc", {"--lines", "2", "--rate", "9615.38", "--block", "4000", "--lost", "3,2"},
         26 + 3 * 6 + (9616 - 5) + 1, "card.truth.png", 2},
        {"card.wav", {"--lines", "3", "--truth", "truth.pgm"}, 44 + 3 * 4800, "truth.pgm", 3},
        {"card.wav", {}, 44 + 128 * 4800, "card.truth.png", 128},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.name + " " + (c.arguments.empty() ? "" : c.arguments.front()));
        TempFolder folder;
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(c.name);
        ToolRun run = runSynth(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_NE(run.output.find("wrote " + c.name), std::string::npos) << run.output;
        EXPECT_EQ(folder.read(c.name).size(), c.bytes);
        auto truth = readPictureFile(folder / c.truthName);
        ASSERT_TRUE(truth.has_value());
        EXPECT_EQ(truth->width, apt::kWordsPerLine);
        EXPECT_EQ(truth->height, c.truthLines);
        EXPECT_EQ(folderContents(folder).size(), 2u);
    }
}

TEST(SynthTool, UsesTheGivenPictures) {
    TempFolder folder;
    GreyPicture a = makePicture(909, 3, 40), b = makePicture(303, 3, 220);
    a.row(1)[100] = 250;
    ASSERT_EQ(writePicture(folder / "a.pgm", a), "");
    ASSERT_EQ(writePicture(folder / "b.png", b), "");
    ToolRun run = runSynth(folder, {"--image-a", "a.pgm", "--image-b", "b.png", "--lines", "5", "pass.bin"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    auto truth = readPictureFile(folder / "pass.truth.png");
    ASSERT_TRUE(truth.has_value());
    ASSERT_EQ(truth->height, 5);
    EXPECT_EQ(truth->at(apt::kChannelA.image + 100, 1), 250);
    EXPECT_EQ(truth->at(apt::kChannelA.image + 100, 4), 250); // line 4 is the picture's line 1 again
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
    EXPECT_EQ(card->at(apt::kChannelA.image + 30, 1), 255 - card->at(apt::kChannelB.image + 30, 1));
}

TEST(SynthTool, TheSeedDecidesTheNoise) {
    TempFolder folder;
    const std::pair<const char*, const char*> runs[] = {{"1", "first.bin"}, {"1", "again.bin"}, {"2", "other.bin"}};
    for (auto [seed, name] : runs) {
        ASSERT_EQ(runSynth(folder, {"--lines", "2", "--snr", "5", "--seed", seed, name}).exitStatus, 0);
    }
    EXPECT_EQ(folder.read("first.bin"), folder.read("again.bin"));
    EXPECT_NE(folder.read("first.bin"), folder.read("other.bin"));
}

struct Refusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
};

// A clear message on standard error, status 1, and nothing left under the output name.
TEST(SynthTool, RefusesBadSettingsAndPictures) {
    const Refusal cases[] = {
        {"no arguments", {}, "usage: tulma-synth"},
        {"no output", {"--lines", "3"}, "no output name"},
        {"bad format", {"pass.ogg"}, "must end in .wav, .bin or .voc"},
        {"bad rate", {"--rate", "abc", "pass.wav"}, "bad value for --rate"},
        {"bad lost", {"--lost", "1", "pass.wav"}, "bad value for --lost"},
        {"missing picture", {"--image-a", "gone.png", "pass.wav"}, "cannot read the picture gone.png"},
        {"not a picture", {"--image-a", "junk.png", "pass.wav"}, "neither a PNG nor a PGM"},
        {"empty picture", {"--image-b", "empty.pgm", "pass.wav"}, "cannot read the picture empty.pgm: the file is empty"},
        {"no folder", {"--lines", "2", "nowhere/pass.wav"}, "cannot write nowhere/pass.wav"},
        {"truth nowhere", {"--lines", "2", "--truth", "nowhere/t.png", "pass.wav"}, "cannot write the true picture"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("junk.png", {'n', 'o', 't'});
        folder.write("empty.pgm", {});
        ToolRun run = runSynth(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(folderContents(folder), (std::vector<std::string>{"empty.pgm", "junk.png"}));
    }
}

} // namespace

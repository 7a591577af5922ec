// tulma-png as a user meets it: the built program in a temporary folder.
#include <gtest/gtest.h>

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
    const Cut cases[] = {{{}, 4800, 3}, {{"--width", "1000"}, 1000, 14}, {{"--width=14500"}, 14500, 1}};
    for (const Cut& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"stream.img", "cut.png"});
        ToolRun run = runPng(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_EQ(run.output, "picture: cut.png, " + std::to_string(c.width) + " x " + std::to_string(c.height) + "\n");
        auto picture = readPictureFile(folder / "cut.png");
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        EXPECT_EQ(picture->pixels, std::vector<uint8_t>(pixels.begin(), pixels.begin() + c.width * c.height));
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
        ToolRun run = runPng(folder, {"--width", "4160", "--apt", "--channel", c.channel, "stream.img", "apt.png"});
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
    EXPECT_NE(run.output.find("contrast: from the 1st and 99th percentiles, black 100.0, white 149.0"), std::string::npos)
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

// A clear message on standard error, status 1, and no output file.
TEST(PngTool, RefusesWhatItCannotUse) {
    std::mt19937 random(5);
    std::vector<uint8_t> noise(20 * 4800);
    for (auto& p : noise) p = static_cast<uint8_t>(random());
    const Refusal cases[] = {
        {"no arguments", {}, "usage: tulma-png"},
        {"one name", {"stream.img"}, "an input and an output name are needed"},
        {"missing input", {"gone.img", "out.png"}, "cannot read gone.img: No such file or directory"},
        {"empty input", {"empty.img", "out.png"}, "empty.img is empty"},
        {"too wide", {"--width", "5000", "short.img", "out.png"}, "the width 5000 is larger than the input, which holds 4900 pixels"},
        {"too short for --auto", {"--auto", "short.img", "out.png"}, "short.img is too short to find its lines"},
        {"no sync", {"--auto", "noise.img", "out.png"}, "no sync found in noise.img"},
        {"one level", {"--auto", "flat.img", "out.png"}, "no line period found in flat.img"},
        {"bad width", {"--width", "wide", "short.img", "out.png"}, "bad value for --width"},
        {"channel alone", {"--channel", "a", "short.img", "out.png"}, "--channel needs --apt"},
        {"bad tulma run", {"--tulma", "pass.mp3", "short.img", "out.png"}, "is not a command line tulma takes"},
        {"no folder", {"short.img", "nowhere/out.png"}, "cannot write nowhere/out.png"},
        {"a folder as input", {"folder", "out.png"}, "cannot read folder"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("empty.img", {});
        folder.write("short.img", ramp(4900));
        folder.write("noise.img", noise);
        folder.write("flat.img", std::vector<uint8_t>(20 * 4800, 90));
        std::filesystem::create_directory(folder / "folder");
        ToolRun run = runPng(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(folder.exists("out.png"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 5);
    }
}

} // namespace

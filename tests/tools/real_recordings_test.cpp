// Public recordings of real APT passes, brought to mono 8-bit 9600 Hz, from the shared data
// folder beside the repository. Without that folder the test says so and is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/support/tool_chain.h"

namespace {

const std::filesystem::path kRecordings = TULMA_REAL_RECORDINGS;

struct Real {
    std::string file;
    std::string quality; // strong, weak or none
};

// tulma opens its input for writing too, so it works on a copy.
ToolRun demodulate(const TempFolder& folder, const std::string& file, const std::string& stream) {
    std::filesystem::copy_file(kRecordings / file, folder / file);
    std::filesystem::permissions(folder / file, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write);
    return runTulma(folder, {"./" + file, stream});
}

TEST(RealRecordings, SyncIsFoundOnTheStrongOnesAndNotInNoise) {
    if (!std::filesystem::is_directory(kRecordings)) {
        GTEST_SKIP() << "the real recordings are not there: " << kRecordings.string()
                     << " (the shared data folder beside the repository)";
    }
    const Real cases[] = {
        {"lhh_noaa19_short-9600-u8.wav", "strong"},
        {"lhh_noaa19_short-9600-u8.bin", "strong"},
        {"r2cloud_8bit-9600-u8.wav", "weak"},
        {"noaa-apt_noise_48000hz-9600-u8.wav", "none"},
    };
    for (const Real& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(std::filesystem::exists(kRecordings / c.file))
            << "missing from " << kRecordings.string();
        TempFolder folder;
        ToolRun tulma = demodulate(folder, c.file, "stream.img");
        ASSERT_EQ(tulma.exitStatus, 0) << tulma.output;
        ToolRun png =
            runPng(folder, {"--auto", "--apt", "--tulma", c.file, "stream.img", "picture.png"});
        auto report = parseAutoReport(png.output);
        if (c.quality == "none") {
            EXPECT_EQ(png.exitStatus, 1);
            EXPECT_NE(png.errors.find("no sync found"), std::string::npos) << png.errors;
            EXPECT_FALSE(folder.exists("picture.png"));
            std::printf("[ figures  ] %s: %s", c.file.c_str(), png.errors.c_str());
            continue;
        }
        ASSERT_EQ(png.exitStatus, 0) << png.errors;
        ASSERT_TRUE(report.has_value()) << png.output;
        // tulma's start values for .WAV and .BIN drop one pair in 480: 4790 pixels a line.
        EXPECT_NEAR(report->period, 4800.0 * 479 / 480, 2.0);
        if (c.quality == "strong") {
            EXPECT_GE(report->lines, 12);
            EXPECT_GE(report->foundShare(), 0.9);
        } else {
            EXPECT_GE(report->found, 3);
        }
        std::printf("[ figures  ] %s: period %.4f, skew %+.4f, sync %ld/%ld, suggested %s %s\n",
                    c.file.c_str(), report->period, report->skew, report->found, report->lines,
                    report->suggestedCoarse.c_str(), report->suggestedFine.c_str());
    }
}

// The strong NOAA-19 clip is ten seconds, 13 lines as tulma demodulates it (20 in all): too short
// for a telemetry frame, which takes 72 lines before its wedges 1 to 9 are all seen. The
// products that need none are made; those that calibrate say why they cannot.
TEST(RealRecordings, AShortClipShowsTheProductsThatNeedNoFrame) {
    if (!std::filesystem::is_directory(kRecordings))
        GTEST_SKIP() << "the real recordings are not there: " << kRecordings.string();
    TempFolder folder;
    ASSERT_EQ(demodulate(folder, "lhh_noaa19_short-9600-u8.wav", "stream.img").exitStatus, 0);
    auto png = [&](std::vector<std::string> options) {
        std::vector<std::string> arguments = {"--auto", "--apt", "--tulma",
                                              "lhh_noaa19_short-9600-u8.wav"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"stream.img", "product.png"});
        return runPng(folder, arguments);
    };
    ToolRun telemetry = png({"--telemetry", "--normalize"});
    ASSERT_EQ(telemetry.exitStatus, 0) << telemetry.errors;
    EXPECT_NE(telemetry.output.find("telemetry: no frame found in 13 lines"), std::string::npos)
        << telemetry.output;
    EXPECT_NE(telemetry.output.find("contrast: from the 1st and 99th percentiles"),
              std::string::npos);

    ToolRun colour = png({"--product", "false-colour", "--rotate"});
    ASSERT_EQ(colour.exitStatus, 0) << colour.errors;
    EXPECT_NE(colour.output.find("channel A taken as the visible and B as the infrared channel"),
              std::string::npos);
    auto picture = readPictureFile(folder / "product.png");
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 909);
    EXPECT_EQ(picture->height, 13);
    std::filesystem::remove(folder / "product.png");

    ToolRun temperature = png({"--satellite", "19", "--product", "temperature"});
    EXPECT_EQ(temperature.exitStatus, 1);
    EXPECT_NE(temperature.errors.find("needs a telemetry frame"), std::string::npos)
        << temperature.errors;
    EXPECT_FALSE(folder.exists("product.png"));
}

} // namespace

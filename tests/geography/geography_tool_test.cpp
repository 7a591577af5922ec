// tulma-synth sends a pass over the Earth from a satellite's elements; tulma-decode, given the
// same elements, finds the satellite and the time in the recording's name, corrects a start
// time 20 s off by the minute markers, turns the northbound pass, draws the map, and writes
// control points that lie where tulma-synth's truth says. What cannot be located is told.
#include "geo/ellipsoid.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/support/tool_chain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::string kElements = std::string(TULMA_GEO_TEST_DATA) + "/weather.tle";
// An SDR# name: the time (UTC) and NOAA-19's downlink frequency.
const std::string kRecording = "SDRSharp_20210312_102000Z_137100000Hz_AF.wav";

struct Point {
    double latitude;
    double longitude;
};
using ControlPoints = std::map<std::pair<int, int>, Point>; // (line, word)

ControlPoints readControlPoints(const std::filesystem::path& file) {
    ControlPoints points;
    std::ifstream in(file);
    std::string row;
    std::getline(in, row);
    EXPECT_EQ(row, "line,word,latitude,longitude") << file;
    while (std::getline(in, row)) {
        int line = 0, word = 0;
        Point p{};
        if (std::sscanf(row.c_str(), "%d,%d,%lf,%lf", &line, &word, &p.latitude, &p.longitude) !=
            4) {
            ADD_FAILURE() << row;
            break;
        }
        points[{line, word}] = p;
    }
    return points;
}

double km(Point a, Point b) {
    return geo::groundDistanceKm({a.latitude, a.longitude}, {b.latitude, b.longitude});
}

// The truth's line under the decoded picture's line 0: the decoder may start a line late, and
// a turned picture starts at the truth's end.
int truthLineOf(const ControlPoints& decoded, const ControlPoints& truth, int truthLines) {
    int best = 0;
    double nearest = 1e9;
    for (int line = 0; line < truthLines; ++line) {
        double d = km(decoded.at({0, 454}), truth.at({line, 454}));
        if (d < nearest) nearest = d, best = line;
    }
    return best;
}

// The largest distance between the decoded control points and the truth's, lines matched from
// `truthLine` on, going down the truth (or up, for a turned picture) and words as given.
double worstKm(const ControlPoints& decoded, const ControlPoints& truth, int truthLine,
               bool turned) {
    double worst = 0.0;
    for (const auto& [at, point] : decoded) {
        int line = turned ? truthLine - at.first : truthLine + at.first;
        int word = turned ? 908 - at.second : at.second;
        auto found = truth.find({line, word});
        if (found == truth.end()) continue;
        worst = std::max(worst, km(point, found->second));
    }
    return worst;
}

ToolRun synthPass(const TempFolder& folder, const std::string& name, int lines,
                  const std::string& snr) {
    return runSynth(folder,
                    {"--tle", kElements, "--start", "2021-03-12T10:20:00Z", "--satellite", "19",
                     "--lines", std::to_string(lines), "--rate", "11025", "--snr", snr, name});
}

std::optional<double> correctionIn(const std::string& report) {
    const std::string said = "the start moved by ";
    std::size_t at = report.find(said);
    if (at == std::string::npos) return std::nullopt;
    return std::stod(report.substr(at + said.size()));
}

TEST(GeographyTool, OneCommandLocatesThePassFromItsNameAndDrawsTheMap) {
    TempFolder folder;
    constexpr int kLines = 360;
    ToolRun synth = synthPass(folder, kRecording, kLines, "20");
    ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
    EXPECT_NE(synth.output.find("pass: NOAA-19, northbound"), std::string::npos) << synth.output;

    ToolRun decode =
        runDecode(folder, {"--tle", kElements, "--map", "--geolocation", "points.csv", kRecording});
    ASSERT_EQ(decode.exitStatus, 0) << decode.errors;
    const std::string& report = decode.output;
    EXPECT_NE(
        report.find("satellite: NOAA-19 (the downlink frequency 137100000Hz in the file name)"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("start: 2021-03-12T10:20:00"), std::string::npos) << report;
    EXPECT_NE(report.find("SDR#"), std::string::npos) << report;
    EXPECT_NE(report.find("pass: northbound, first line's centre"), std::string::npos) << report;
    EXPECT_NE(report.find("map: "), std::string::npos) << report;
    std::optional<double> correction = correctionIn(report);
    ASSERT_TRUE(correction) << report;
    EXPECT_LE(std::abs(*correction), 0.25);

    // The picture is in colour now; its control points lie where the truth says, the pass
    // turned: its first line is the truth's last.
    std::ifstream png(folder / "SDRSharp_20210312_102000Z_137100000Hz_AF.png", std::ios::binary);
    std::vector<char> header(26);
    png.read(header.data(), 26);
    EXPECT_EQ(header[25], 2) << "an RGB picture";
    ControlPoints decoded = readControlPoints(folder / "points.csv");
    ControlPoints truth =
        readControlPoints(folder / "SDRSharp_20210312_102000Z_137100000Hz_AF.truth-geo.csv");
    ASSERT_FALSE(decoded.empty());
    int first = truthLineOf(decoded, truth, kLines);
    EXPECT_GE(first, kLines - 3);
    EXPECT_LT(worstKm(decoded, truth, first, true), 1.0);

    // Every product takes the map, with the calibration of the satellite the name gives.
    for (const char* product : {"temperature", "false-colour", "albedo"}) {
        SCOPED_TRACE(product);
        ToolRun made = runDecode(folder, {"--tle", kElements, "--map", "--product", product, "-o",
                                          "product.png", kRecording});
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
        EXPECT_NE(made.output.find("map: "), std::string::npos) << made.output;
        std::ifstream picture(folder / "product.png", std::ios::binary);
        std::vector<char> head(26);
        picture.read(head.data(), 26);
        auto byte = [&](int i) {
            return static_cast<int>(static_cast<unsigned char>(head[static_cast<std::size_t>(i)]));
        };
        EXPECT_EQ(byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19), 909);
        EXPECT_EQ(byte(25), 2) << "an RGB picture";
    }
}

TEST(GeographyTool, MinuteMarkersBringAStartTwentySecondsOffBack) {
    struct Case {
        const char* snr;
        double within; // seconds
    };
    for (Case c : {Case{"10", 0.25}, Case{"0", 0.5}}) {
        SCOPED_TRACE(std::string("SNR ") + c.snr + " dB");
        TempFolder folder;
        constexpr int kLines = 300;
        ToolRun synth = synthPass(folder, "pass.wav", kLines, c.snr);
        ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
        ToolRun decode = runDecode(folder, {"--tle", kElements, "--satellite", "19", "--start",
                                            "2021-03-12T10:20:20Z", "--no-rotate", "--geolocation",
                                            "points.csv", "pass.wav"});
        ASSERT_EQ(decode.exitStatus, 0) << decode.errors;
        std::optional<double> correction = correctionIn(decode.output);
        if (!correction) {
            // At 0 dB the markers may be lost: then the report must say so.
            EXPECT_STREQ(c.snr, "0");
            EXPECT_NE(decode.output.find("minute markers: not found"), std::string::npos)
                << decode.output;
            continue;
        }
        EXPECT_NEAR(*correction, -20.0, c.within);
        // With the time put right the words lie where the truth says; kept as received.
        ControlPoints decoded = readControlPoints(folder / "points.csv");
        ControlPoints truth = readControlPoints(folder / "pass.truth-geo.csv");
        int first = truthLineOf(decoded, truth, kLines);
        EXPECT_LE(first, 2);
        EXPECT_LT(worstKm(decoded, truth, first, false), 1.0);
    }
}

TEST(GeographyTool, WhatCannotBeLocatedIsToldAndNoPictureIsMade) {
    TempFolder folder;
    ASSERT_EQ(synthPass(folder, "NOAA19-pass.wav", 40, "30").exitStatus, 0);
    ASSERT_EQ(synthPass(folder, "short.wav", 2, "30").exitStatus, 0);
    ASSERT_EQ(synthPass(folder, "pass.wav", 40, "30").exitStatus, 0);
    std::ifstream source(kElements);
    std::stringstream all;
    all << source.rdbuf();
    std::string text = all.str();
    // NOAA-15's set only; and NOAA-19's with its line 2's checksum broken.
    std::ofstream(folder / "noaa15.tle") << text.substr(0, text.find("NOAA 18"));
    std::string broken = text;
    std::size_t line2 = broken.rfind("\n2 33591") + 1;
    broken[line2 + 68] = broken[line2 + 68] == '0' ? '1' : '0';
    std::ofstream(folder / "broken.tle") << broken;
    struct Case {
        std::vector<std::string> arguments;
        std::string message; // a part of the one line on standard error
    };
    const std::string start = "--start=2021-03-12T10:20:00Z";
    const Case cases[] = {
        {{"--tle", "noaa15.tle", start, "NOAA19-pass.wav"}, "33591"},
        {{"--tle", "broken.tle", start, "NOAA19-pass.wav"}, "checksum"},
        {{"--tle", kElements, "--start", "1990-01-01T00:00:00Z", "NOAA19-pass.wav"}, "1990"},
        {{"--tle", kElements, "NOAA19-pass.wav", "--utc-offset", "+25:00"}, "--utc-offset"},
        {{"--tle", kElements, "--satellite", "19", start, "short.wav"}, "too short"},
        {{"--tle", kElements, start, "pass.wav"}, "satellite"},
        {{"--map", "NOAA19-pass.wav"}, "--tle"},
        {{"--tle", kElements, start, "--grid", "-3", "NOAA19-pass.wav"}, "--grid"},
        {{"--tle", kElements, start, "--map-colour", "mauve", "NOAA19-pass.wav"}, "mauve"},
        {{"--tle", kElements, start, "--map", "--coastlines", "none.nc", "NOAA19-pass.wav"},
         "none.nc"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        ToolRun run = runDecode(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors.rfind("tulma-decode: error: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // One line, and for a command line that says nothing of the recordings, the way to
        // the help after it.
        std::string firstLine = run.errors.substr(0, run.errors.find('\n') + 1);
        EXPECT_EQ(run.errors.substr(firstLine.size()).find("tulma-decode: error"),
                  std::string::npos)
            << run.errors;
        EXPECT_FALSE(folder.exists("NOAA19-pass.png"));
        EXPECT_FALSE(folder.exists("short.png"));
        EXPECT_FALSE(folder.exists("pass.png"));
    }
    // A name that tells the satellite but no time in a known pattern: the file's time, less
    // the recording's length, is taken, and the report says it is a guess. (The recording of
    // 20 s was made at 10:20:00.)
    using namespace std::chrono;
    sys_seconds written = sys_days{2021y / March / 12} + hours{10} + minutes{20} + seconds{20};
    std::filesystem::last_write_time(folder / "NOAA19-pass.wav", file_clock::from_sys(written));
    ToolRun guessed = runDecode(folder, {"--tle", kElements, "NOAA19-pass.wav"});
    EXPECT_EQ(guessed.exitStatus, 0) << guessed.errors;
    EXPECT_NE(guessed.output.find("guess"), std::string::npos) << guessed.output;
}

// tulma-png reads tulma's stream of the same kind of pass: given the satellite and the time, its
// control points lie where the truth says too.
TEST(GeographyTool, TulmaPngLocatesTheStreamOfTulma) {
    TempFolder folder;
    constexpr int kLines = 240;
    ToolRun synth =
        runSynth(folder, {"--tle", kElements, "--start", "2021-03-12T05:43:00Z", "--satellite",
                          "19", "--lines", std::to_string(kLines), "--snr", "20", "pass.wav"});
    ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
    ToolRun tulma = runTulma(folder, {"./pass.wav", "pass.img", "/C+0"});
    ASSERT_EQ(tulma.exitStatus, 0) << tulma.errors;
    ToolRun png = runPng(folder, {"--auto", "--apt", "--tulma", "pass.wav /C+0", "--tle", kElements,
                                  "--satellite", "19", "--start", "2021-03-12T05:43:00Z", "--map",
                                  "--geolocation", "points.csv", "pass.img", "pass.png"});
    ASSERT_EQ(png.exitStatus, 0) << png.errors;
    EXPECT_NE(png.output.find("pass: southbound"), std::string::npos) << png.output;
    EXPECT_NE(png.output.find("minute markers: found"), std::string::npos) << png.output;
    ControlPoints decoded = readControlPoints(folder / "points.csv");
    ControlPoints truth = readControlPoints(folder / "pass.truth-geo.csv");
    int first = truthLineOf(decoded, truth, kLines);
    EXPECT_LE(first, 2);
    EXPECT_LT(worstKm(decoded, truth, first, false), 1.0);
    // Without --apt there are no APT words to locate.
    ToolRun refused = runPng(folder, {"--auto", "--tle", kElements, "pass.img", "plain.png"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.errors.find("--apt"), std::string::npos) << refused.errors;
}

// An archive decoded in parallel, each recording with its own pass and map (the coastlines'
// library is called by one at a time).
TEST(GeographyTool, AnArchiveDecodedInParallelGetsEveryMap) {
    TempFolder folder;
    const std::vector<std::pair<std::string, std::string>> passes{
        {"2021-03-12T05:43:00Z", "SDRSharp_20210312_054300Z_137100000Hz_AF.wav"},
        {"2021-03-12T10:20:00Z", "SDRSharp_20210312_102000Z_137100000Hz_AF.wav"},
        {"2021-03-12T05:45:00Z", "SDRSharp_20210312_054500Z_137100000Hz_AF.wav"},
        {"2021-03-12T10:22:00Z", "SDRSharp_20210312_102200Z_137100000Hz_AF.wav"},
    };
    std::vector<std::string> arguments{"--tle", kElements,      "--map", "-j",
                                       "4",     "--output-dir", "maps"};
    for (const auto& [start, name] : passes) {
        ToolRun synth = runSynth(folder, {"--tle", kElements, "--start", start, "--satellite", "19",
                                          "--lines", "120", "--rate", "11025", name});
        ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
        arguments.push_back(name);
    }
    std::filesystem::create_directory(folder / "maps");
    ToolRun decode = runDecode(folder, arguments);
    ASSERT_EQ(decode.exitStatus, 0) << decode.errors;
    for (const auto& [start, name] : passes) {
        EXPECT_TRUE(
            folder.exists("maps/" + std::filesystem::path(name).replace_extension(".png").string()))
            << name;
    }
    std::size_t maps = 0;
    for (std::size_t at = decode.output.find("  map: "); at != std::string::npos;
         at = decode.output.find("  map: ", at + 1)) {
        ++maps;
    }
    EXPECT_EQ(maps, passes.size()) << decode.output;
}

} // namespace

// tulma-synth sends a pass over the Earth from a satellite's elements; tulma-decode, given the
// same elements, finds the satellite and the time in the recording's name, corrects a start
// time 20 s off by the minute markers, turns the northbound pass, draws the map, and writes
// control points that lie where tulma-synth's truth says. What cannot be located is told.
#include "geo/ellipsoid.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/support/tool_chain.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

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
    EXPECT_EQ(header[25], 3) << "a palette picture: its greys and the map's colours";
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
        // The colour products stay RGB; the albedo, grey, takes a palette.
        EXPECT_EQ(byte(25), std::string(product) == "albedo" ? 3 : 2);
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
    ToolRun png = runPng(folder, {"--auto", "--apt", "--tulma", kRecording + " /C+0", "--tle",
                                  kElements, "--satellite", "19", "--start", "2021-03-12T05:43:00Z",
                                  "--map", "--geolocation", "points.csv", "pass.img", "pass.png"});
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

// The visible channel's figures are those in force on the pass's day, which the geography
// knows from the recording's name (or --start); --date still wins. NOAA-19's notices came in
// force on 2018-12-11 and 2022-07-12: a pass of 2021-03-12 takes the first of them.
TEST(GeographyTool, ThePassesDayPicksItsVisibleFigures) {
    TempFolder folder;
    ToolRun synth = synthPass(folder, kRecording, 300, "30");
    ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
    const std::string byName = "(the day of the pass's start, from SDR# name "
                               "\"SDRSharp_20210312_102000Z\", UTC)";
    struct Case {
        std::vector<std::string> arguments;
        std::string calibration; // a part of the report's calibration line
    };
    const Case cases[] = {
        {{"--satellite", "19"},
         "in force from 2022-07-12, the newest at hand (no date of the pass given)"},
        {{"--tle", kElements},
         "in force from 2018-12-11, the set in force on 2021-03-12 " + byName},
        {{"--tle", kElements, "--start", "2021-03-12T10:20:00Z"},
         "in force from 2018-12-11, the set in force on 2021-03-12 (the day of the pass's start, "
         "from --start)"},
        {{"--tle", kElements, "--date", "2022-08-01"},
         "in force from 2022-07-12, the set in force on 2022-08-01 (the date of --date)"},
        {{"--tle", kElements, "--date", "2018-02-20"},
         "in force from 2018-02-13, the set in force on 2018-02-20 (the date of --date)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        for (const char* more : {"--product", "albedo", "-o", "albedo.png", kRecording.c_str()})
            arguments.push_back(more);
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        ToolRun run = runDecode(folder, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_NE(run.output.find("calibration: channel 2 of NOAA-19"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find(c.calibration), std::string::npos) << run.output;
    }

    // tulma-png, told the pass by --start, picks the same.
    ASSERT_EQ(runTulma(folder, {"./" + kRecording, "pass.img", "/C+0"}).exitStatus, 0);
    ToolRun png = runPng(folder, {"--auto", "--apt", "--tulma", kRecording + " /C+0", "--tle",
                                  kElements, "--satellite", "19", "--start", "2021-03-12T10:20:00Z",
                                  "--product", "albedo", "pass.img", "albedo.png"});
    ASSERT_EQ(png.exitStatus, 0) << png.errors;
    EXPECT_NE(png.output.find("in force from 2018-12-11, the set in force on 2021-03-12 (the day "
                              "of the pass's start, from --start)"),
              std::string::npos)
        << png.output;
}

// A baseband recording tells its satellite by its carrier (the radio's centre frequency, from
// its header or name, and where about the centre the carrier was found) and its start by the
// first pair's time: tulma-decode needs neither --satellite nor --start, and the words lie
// where the truth says.
TEST(GeographyTool, ABasebandRecordingTellsItsSatelliteAndStart) {
    constexpr int kLines = 30;
    constexpr uint64_t kStart = 1615544400000; // 2021-03-12T10:20:00Z
    struct Case {
        std::string name;      // as the radio program names it
        std::string format;    // --iq
        std::string offset;    // --iq-offset: where the carrier lies from the centre
        std::string satellite; // the report's satellite line, "..." for figures that vary
        std::string start;     // and of its start line
        std::optional<uint64_t> sdriqCentre = {}; // an .sdriq made of the raw pairs, tuned here
    };
    const Case cases[] = {
        {"SDRSharp_20210312_102000Z_137100000Hz_IQ.wav", "s16", "2500",
         "NOAA-19 (its downlink: the carrier found at 137.1025 MHz, ... Hz above the centre "
         "137.1000 MHz in SDR#'s name)",
         "the I/Q recording's time in SDR#'s name"},
        {"gqrx_20210312_102000_137100000_100000_fc.raw", "f32", "-1500",
         "NOAA-19 (its downlink: the carrier found at 137.0985 MHz, ... Hz below the centre "
         "137.1000 MHz in GQRX's name)",
         "the I/Q recording's time in GQRX's name"},
        // The carrier 10 kHz from the downlink: the centre is the downlink.
        {"2021-03-12_10-20-00_100000SPS_137100000Hz.cu8", "u8", "10000",
         "NOAA-19 (its downlink: the centre frequency 137.1000 MHz in SatDump's name)",
         "the I/Q recording's time in SatDump's name"},
        // Tuned 10 kHz below the downlink: the carrier 10 kHz above the centre is it. The
        // header's time wins over the five minutes earlier that the name says.
        {"SDRSharp_20210312_101500Z_pass.sdriq", "s16", "10000",
         "NOAA-19 (its downlink: the carrier found at 137.1000 MHz, ... Hz above the centre "
         "137.0900 MHz in the .sdriq header)",
         "the I/Q recording's time in the .sdriq header", 137090000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string made = c.sdriqCentre ? "pairs.cs16" : c.name;
        ToolRun synth = runSynth(folder, {"--tle", kElements, "--start", "2021-03-12T10:20:00Z",
                                          "--satellite", "19", "--lines", std::to_string(kLines),
                                          "--iq", c.format, "--iq-rate", "100000", "--iq-offset",
                                          c.offset, "--doppler", "3000", "--cn0", "75", made});
        ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
        if (c.sdriqCentre) {
            folder.write(c.name, sdriqOf(folder.read(made), 100000, *c.sdriqCentre, kStart));
            std::filesystem::rename(
                folder / "pairs.truth-geo.csv",
                folder / (std::filesystem::path(c.name).stem().string() + ".truth-geo.csv"));
        }
        ToolRun decode = runDecode(
            folder, {"--tle", kElements, "--no-rotate", "--geolocation", "points.csv", c.name});
        ASSERT_EQ(decode.exitStatus, 0) << decode.errors;
        const std::size_t at = decode.output.find("  satellite: ");
        ASSERT_NE(at, std::string::npos) << decode.output;
        const std::string line =
            decode.output.substr(at + 13, decode.output.find('\n', at) - at - 13);
        const std::size_t gap = c.satellite.find("...");
        if (gap == std::string::npos) {
            EXPECT_EQ(line, c.satellite);
        } else {
            EXPECT_EQ(line.substr(0, gap), c.satellite.substr(0, gap));
            EXPECT_TRUE(line.ends_with(c.satellite.substr(gap + 3))) << line;
        }
        EXPECT_NE(decode.output.find("start: 2021-03-12T10:20:00.000Z (" + c.start + ", UTC)"),
                  std::string::npos)
            << decode.output;
        ControlPoints decoded = readControlPoints(folder / "points.csv");
        ControlPoints truth = readControlPoints(
            folder / (std::filesystem::path(c.name).stem().string() + ".truth-geo.csv"));
        ASSERT_FALSE(decoded.empty());
        int first = truthLineOf(decoded, truth, kLines);
        EXPECT_LE(first, 2);
        EXPECT_LT(worstKm(decoded, truth, first, false), 1.0);
    }
}

// A PNG as 8-bit RGB, whatever its kind, by libpng's own expansion.
std::optional<std::vector<uint8_t>> rgbOf(const std::filesystem::path& file, int& width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return std::nullopt;
    width = static_cast<int>(image.width);
    return pixels;
}

// A PNG's colour type (3 a palette, 2 RGB, 0 grey), from its header.
int colourTypeOf(const std::filesystem::path& file) {
    std::ifstream png(file, std::ios::binary);
    std::vector<char> header(26);
    if (!png.read(header.data(), 26)) return -1;
    return static_cast<unsigned char>(header[25]);
}

// The number of greys a grey PNG uses.
std::size_t greysIn(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return 0;
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return 0;
    std::array<bool, 256> used{};
    for (uint8_t grey : pixels) used[grey] = true;
    return static_cast<std::size_t>(std::count(used.begin(), used.end(), true));
}

// The map drawn on a grey picture leaves every other pixel as the picture without the map shows
// it, and marks only picture words, in the map's colours: written as a palette of its greys and
// the map's three colours where they fit in 256 entries, and as RGB where the picture uses more
// than 253 greys (a long, noisy pass).
TEST(GeographyTool, TheMapLeavesThePictureAsItWas) {
    struct Case {
        int lines;
        const char* snr;
        bool moreThan253Greys;
        int colourType;
    };
    const Case cases[] = {{200, "25", false, 3}, {800, "10", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines at " + c.snr + " dB");
        TempFolder folder;
        ASSERT_EQ(synthPass(folder, kRecording, c.lines, c.snr).exitStatus, 0);
        ToolRun plain = runDecode(folder, {"--tle", kElements, "-o", "plain.png", kRecording});
        ASSERT_EQ(plain.exitStatus, 0) << plain.errors;
        ToolRun mapped =
            runDecode(folder, {"--tle", kElements, "--map", "-o", "map.png", kRecording});
        ASSERT_EQ(mapped.exitStatus, 0) << mapped.errors;
        ASSERT_EQ(colourTypeOf(folder / "plain.png"), 0) << "the picture without the map is grey";
        EXPECT_EQ(greysIn(folder / "plain.png") > 253, c.moreThan253Greys)
            << greysIn(folder / "plain.png") << " greys";
        EXPECT_EQ(colourTypeOf(folder / "map.png"), c.colourType);
        int plainWidth = 0, mapWidth = 0;
        auto before = rgbOf(folder / "plain.png", plainWidth);
        auto after = rgbOf(folder / "map.png", mapWidth);
        ASSERT_TRUE(before && after) << "both pictures are PNGs libpng reads whole";
        ASSERT_EQ(plainWidth, 2080);
        ASSERT_EQ(mapWidth, 2080);
        ASSERT_EQ(before->size(), after->size());
        const std::vector<std::array<uint8_t, 3>> colours{
            {255, 255, 0}, {255, 128, 0}, {0, 200, 255}};
        std::size_t marked = 0;
        for (std::size_t pixel = 0; pixel < before->size() / 3; ++pixel) {
            const std::array<uint8_t, 3> was{(*before)[3 * pixel], (*before)[3 * pixel + 1],
                                             (*before)[3 * pixel + 2]};
            const std::array<uint8_t, 3> is{(*after)[3 * pixel], (*after)[3 * pixel + 1],
                                            (*after)[3 * pixel + 2]};
            if (was == is) continue;
            ++marked;
            const int column = static_cast<int>(pixel % 2080);
            ASSERT_TRUE((column >= 86 && column < 995) || (column >= 1126 && column < 2035))
                << "a mark outside the picture words, at column " << column;
            ASSERT_NE(std::find(colours.begin(), colours.end(), is), colours.end())
                << "pixel " << pixel << " is " << int(is[0]) << "," << int(is[1]) << ","
                << int(is[2]);
        }
        EXPECT_GT(marked, static_cast<std::size_t>(5 * c.lines))
            << "the coasts and the grid the pass sees";
    }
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

// A user who may start no more threads (ulimit -u 1) still gets the map and the control points:
// the work otherwise done beside the decode is done in turn, and the files are a threaded run's.
// Limits bind no root, so the run is made as the user nobody, on copies it may read.
TEST(GeographyTool, WithNoThreadToBeHadTheMapIsDrawnAllTheSame) {
    if (geteuid() != 0) {
        std::printf("[ skipped  ] a run as another user (nobody) needs root\n");
        return;
    }
    TempFolder folder;
    ASSERT_EQ(synthPass(folder, kRecording, 360, "20").exitStatus, 0);
    std::filesystem::copy_file(kElements, folder / "weather.tle");
    ToolRun threaded = runDecode(folder, {"--tle", "weather.tle", "--map", "--geolocation",
                                          "threaded.csv", "-o", "threaded.png", kRecording});
    ASSERT_EQ(threaded.exitStatus, 0) << threaded.errors;
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    // The leak checker of a sanitized build needs a thread of its own at the end.
    ToolRun limited = runShellCommand(
        folder, "export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0; "
                "setpriv --reuid=65534 --regid=65534 --clear-groups bash -c 'ulimit -u 1 && exec " +
                    quoted(decodeBinary()) +
                    " -q --tle weather.tle --map --geolocation alone.csv -o alone.png " +
                    kRecording + "'");
    ASSERT_EQ(limited.exitStatus, 0) << limited.errors;
    EXPECT_TRUE(folder.read("alone.png") == folder.read("threaded.png"));
    EXPECT_TRUE(folder.read("alone.csv") == folder.read("threaded.csv"));
}

} // namespace

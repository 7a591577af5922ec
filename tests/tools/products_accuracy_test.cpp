// How exact the calibrated products are, scored against tulma-synth's truth: a table of
// satellites, sensors and signal-to-noise ratios, each row a recording made, demodulated by tulma
// and calibrated by tulma-png, as a user would run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "picture_files/picture_file.h"
#include "tests/tools/support/tool_chain.h"

using images::GreyPicture;
using images::makePicture;

namespace {

using Table = std::vector<std::vector<double>>;

Table readCsv(const std::filesystem::path& name) {
    Table rows;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) {
        std::vector<double>& row = rows.emplace_back();
        std::stringstream fields(line + ",");
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(field.empty() ? std::nan("") : std::stod(field));
    }
    return rows;
}

double median(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

struct Row {
    std::string satellite;
    std::string channels;        // the infrared one in B
    std::string snr;             // "" for a clean recording
    double coldest;              // the range the scores are taken over, kelvin
    double medianLimit;          // of |error|; 0: not held (noise rules it)
    double bandLimit;            // of each 30 K band's median error
    std::string denoise = "";    // --denoise for the temperatures, "" for none
    std::string rate = "";       // "": 9600 Hz through tulma and tulma-png; else tulma-decode's
    double blackbodyLimit = 0.2; // of the first frame's black body against the one sent
};

struct Scores {
    double medianAbsolute = 0, medianError = 0, blackbody = 0;
    double sentBlackbody = 0;    // what the PRT words tulma-synth sent stand for
    std::map<int, double> bands; // band's coldest kelvin -> median error
};

// A ramp of scene temperatures 230..320 K in channel B: tulma-synth, tulma, tulma-png --product
// temperature, then each word against the truth, the picture's lines laid on the truth's.
Scores score(const Row& row) {
    TempFolder folder;
    GreyPicture ramp = makePicture(apt::kImageWords, 8);
    for (int y = 0; y < ramp.height; ++y) {
        for (int x = 0; x < ramp.width; ++x)
            ramp.row(y)[x] = static_cast<uint8_t>(std::lround(255.0 * x / (ramp.width - 1)));
    }
    EXPECT_TRUE(savePictureFile(folder / "ramp.pgm", ramp));
    std::vector<std::string> synth = {
        "--satellite",     row.satellite, "--channels",          row.channels, "--lines", "150",
        "--temperature-b", "ramp.pgm",    "--temperature-range", "230,320",    "pass.wav"};
    if (!row.snr.empty()) synth.insert(synth.begin(), {"--snr", row.snr});
    if (!row.rate.empty()) synth.insert(synth.begin(), {"--rate", row.rate});
    Scores scores;
    ToolRun made = runSynth(folder, synth);
    EXPECT_EQ(made.exitStatus, 0);
    std::size_t told = made.output.find(", black body ");
    if (told == std::string::npos ||
        std::sscanf(made.output.c_str() + told, ", black body %lf", &scores.sentBlackbody) != 1) {
        ADD_FAILURE() << "no black body in " << made.output;
    }
    std::vector<std::string> products = {"--telemetry", "--satellite", row.satellite,
                                         "--product",   "temperature", "--temperature-csv",
                                         "kelvin.csv"};
    if (!row.denoise.empty()) products.insert(products.begin(), {"--denoise", row.denoise});
    ToolRun png;
    if (row.rate.empty()) {
        EXPECT_EQ(runTulma(folder, {"./pass.wav", "stream.img", "/C+0"}).exitStatus, 0);
        products.insert(products.begin(), {"--auto", "--apt"});
        products.insert(products.end(), {"--tulma", "pass.wav /C+0", "stream.img", "t.png"});
        png = runPng(folder, products);
    } else {
        products.insert(products.end(), {"-o", "t.png", "pass.wav"});
        png = runDecode(folder, products);
    }
    EXPECT_EQ(png.exitStatus, 0) << png.errors;
    std::size_t at = png.output.find("black body: ");
    if (at == std::string::npos ||
        std::sscanf(png.output.c_str() + at, "black body: %lf", &scores.blackbody) != 1) {
        ADD_FAILURE() << "no black body in " << png.output;
    }
    Table got = readCsv(folder / "kelvin.csv"), truth = readCsv(folder / "pass.truth-kelvin.csv");
    double best = HUGE_VAL;
    for (int offset = 0; offset < 3; ++offset) {
        std::vector<double> errors;
        std::map<int, std::vector<double>> bands;
        for (std::size_t y = 0;
             y < got.size() && y + static_cast<std::size_t>(offset) < truth.size(); ++y) {
            const std::vector<double>& sent = truth[y + static_cast<std::size_t>(offset)];
            // The truth holds A's words first when A is thermal too.
            std::size_t from = sent.size() - static_cast<std::size_t>(apt::kImageWords);
            for (std::size_t x = 5; x + 5 < got[y].size(); ++x) {
                double t = sent[from + x], e = got[y][x] - t;
                if (!(t >= row.coldest && t <= 320.0) || std::isnan(e)) continue;
                errors.push_back(e);
                bands[static_cast<int>(230 + 30 * std::floor((t - 230) / 30))].push_back(e);
            }
        }
        std::vector<double> absolute(errors.size());
        std::transform(errors.begin(), errors.end(), absolute.begin(),
                       [](double e) { return std::abs(e); });
        double m = median(absolute);
        if (!(m < best)) continue;
        best = m;
        scores.medianAbsolute = m;
        scores.medianError = median(errors);
        scores.bands.clear();
        for (auto& [band, values] : bands) scores.bands[band] = median(values);
    }
    return scores;
}

void holdRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE("NOAA-" + row.satellite + " " + row.channels +
                     (row.snr.empty() ? " clean" : " " + row.snr + " dB") +
                     (row.denoise.empty() ? "" : ", --denoise " + row.denoise) +
                     (row.rate.empty() ? "" : ", " + row.rate + " Hz"));
        Scores s = score(row);
        std::string bands;
        for (auto [band, error] : s.bands) {
            char text[32];
            std::snprintf(text, sizeof text, " %d-%d K %+.2f", band, band + 30, error);
            bands += text;
            if (band >= row.coldest - 1) {
                EXPECT_LE(std::abs(error), row.bandLimit) << band;
            }
        }
        if (row.medianLimit > 0) {
            EXPECT_LE(s.medianAbsolute, row.medianLimit);
        }
        EXPECT_NEAR(s.blackbody, s.sentBlackbody, row.blackbodyLimit);
        std::printf("[ figures  ] NOAA-%s channels %s %s%s%s: median |error| %.2f K, median error "
                    "%+.2f K,%s; black body %.2f K (sent %.2f K)\n",
                    row.satellite.c_str(), row.channels.c_str(),
                    row.snr.empty() ? "clean" : (row.snr + " dB").c_str(),
                    row.denoise.empty() ? "" : (", --denoise " + row.denoise).c_str(),
                    row.rate.empty() ? "" : (", " + row.rate + " Hz").c_str(), s.medianAbsolute,
                    s.medianError, bands.c_str(), s.blackbody, s.sentBlackbody);
    }
}

// On a clean recording the words reach tulma-png through 8-bit samples, whose amplitude steps
// are some 2.3 words apart; each level, the back scan's too, can thus be a word off, which puts
// a 30 K band of channel 5 (whose radiance changes least per kelvin) near half a kelvin on some
// satellites. With noise the steps even out: at 20 dB each word's own error is the noise of the
// picture, several kelvin, and what is held is each band's median error, the calibration itself.
// Channel 3B's radiance is so small below 260 K that its 8-bit words cannot tell those
// temperatures apart. Asked for by name, the denoising brings each word of 3B, 4 and 5 at 20 dB
// within a kelvin (median); 3B's, whose grey level stands for several kelvin on cold ground,
// over the widest window.
std::vector<Row> rowsFor(const std::string& satellite) {
    return {
        {satellite, "2,4", "", 230, 0.5, 0.5},
        {satellite, "2,5", "", 230, 0.5, 0.75},
        {satellite, "1,3B", "", 260, 0.5, 0.75},
        {satellite, "2,4", "20", 230, 0, 1.5},
        {satellite, "2,5", "20", 230, 0, 1.5},
        {satellite, "1,3B", "20", 260, 0, 1.5},
        {satellite, "2,4", "20", 230, 1.0, 1.5, "auto"},
        {satellite, "2,5", "20", 230, 1.0, 1.5, "auto"},
        // 0.68 K over the widest window, which serves the temperatures of 4 and 5 too (0.65 to
        // 0.68 K there, 0.90 to 0.92 K over 5 x 5).
        {satellite, "1,3B", "20", 260, 0.8, 1.5, "auto"},
        // At 48000 Hz the noise of 20 dB spreads over a wider band: the picture's is 3 grey
        // levels, which leaves a picture alone but each temperature 2 K off; asked for, the
        // filter brings them within half a kelvin.
        {satellite, "2,4", "20", 230, 1.0, 1.5, "auto", "48000"},
        {satellite, "2,5", "20", 230, 1.0, 1.5, "auto", "48000"},
        {satellite, "1,3B", "20", 260, 1.0, 1.5, "auto", "48000"},
        // A clean recording at another rate reaches the engine through tulma-decode's own
        // conversion, whose samples keep their fractions for the words: the wedges, the back
        // scan's and the PRTs' among them, lie within a tenth of a kelvin (0.20 to 0.35 K from
        // the 8-bit samples alone), and each word within 0.29 to 0.42 K (0.36 to 0.64 K).
        {satellite, "2,4", "", 230, 0.45, 0.75, "", "11025", 0.12},
        {satellite, "2,5", "", 230, 0.45, 0.75, "", "11025", 0.12},
        {satellite, "1,3B", "", 260, 0.45, 0.75, "", "11025", 0.12},
        {satellite, "2,4", "", 230, 0.45, 0.75, "", "48000", 0.12},
        {satellite, "2,5", "", 230, 0.45, 0.75, "", "48000", 0.12},
        {satellite, "1,3B", "", 260, 0.45, 0.75, "", "48000", 0.12},
    };
}

// The tests of each satellite are named Noaa15, Noaa18 and Noaa19.
std::string noaaName(const testing::TestParamInfo<const char*>& named) {
    return std::string("Noaa") + named.param;
}

TEST(ProductsAccuracy, Noaa15) { holdRows(rowsFor("15")); }
TEST(ProductsAccuracy, Noaa18) { holdRows(rowsFor("18")); }
TEST(ProductsAccuracy, Noaa19) { holdRows(rowsFor("19")); }

// Every frame whose wedges 1 to 6 and 16 are in the picture names both sensors rightly, from a
// clean signal down to 3 dB (where a frame alone is too noisy, over its neighbours), whichever
// satellite's PRTs and back scans stand beside wedge 16.
class ChannelIdentity : public testing::TestWithParam<const char*> {};

TEST_P(ChannelIdentity, OnEveryFrame) {
    struct Pair {
        std::string channels, a, b;
    };
    const Pair pairs[] = {{"2,4", "2 (near infrared)", "4 (thermal infrared)"},
                          {"3A,5", "3A (short-wave infrared)", "5 (thermal infrared)"},
                          {"1,3B", "1 (visible)", "3B (mid-wave infrared)"}};
    for (const char* snr : {"30", "20", "10", "6", "3"}) {
        for (const Pair& pair : pairs) {
            SCOPED_TRACE(pair.channels + " at " + snr + " dB");
            TempFolder folder;
            ASSERT_EQ(runSynth(folder, {"--snr", snr, "--channels", pair.channels, "--lines", "270",
                                        "--seed", snr, "--satellite", GetParam(), "pass.wav"})
                          .exitStatus,
                      0);
            ASSERT_EQ(runTulma(folder, {"./pass.wav", "stream.img", "/C+0"}).exitStatus, 0);
            ToolRun png = runPng(folder, {"--auto", "--apt", "--telemetry", "--tulma",
                                          "pass.wav /C+0", "stream.img", "p.png"});
            ASSERT_EQ(png.exitStatus, 0) << png.errors;
            std::string wanted = "channel A: " + pair.a + ", channel B: " + pair.b + "\n";
            int named = 0, frames = 0;
            std::istringstream lines(png.output);
            for (std::string line; std::getline(lines, line);) {
                frames += line.starts_with("frame ") ? 1 : 0;
                if (!line.starts_with("channel A: ") || line.find("unknown") != std::string::npos)
                    continue;
                EXPECT_EQ(line + "\n", wanted);
                ++named;
            }
            EXPECT_EQ(named, 2) << "of " << frames << " frames";
            std::string channels = "channels: A " + pair.a + ", B " + pair.b + "\n";
            EXPECT_NE(png.output.find(channels), std::string::npos) << png.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ProductsAccuracy, ChannelIdentity, testing::Values("15", "18", "19"),
                         noaaName);

// A 15-minute pass at 3 dB, where one frame's black body wanders by a kelvin or more: over the
// frames the scatter calls for, each frame's black body within half a kelvin of the one the PRT
// words stand for. The first eight seeds, none left out, for each satellite: their PRTs read the
// same black body through words of their own.
class WeakSignal : public testing::TestWithParam<const char*> {};

TEST_P(WeakSignal, BlackBodyOfEveryFrame) {
    const std::string satellite = GetParam();
    std::vector<double> passErrors;
    for (const char* seed : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        TempFolder folder;
        ToolRun made = runSynth(folder, {"--snr", "3", "--lines", "1800", "--seed", seed,
                                         "--satellite", satellite, "pass.wav"});
        ASSERT_EQ(made.exitStatus, 0);
        double sent = 0;
        std::size_t told = made.output.find(", black body ");
        ASSERT_NE(told, std::string::npos) << made.output;
        ASSERT_EQ(std::sscanf(made.output.c_str() + told, ", black body %lf", &sent), 1);
        ToolRun decoded =
            runDecode(folder, {"--telemetry", "--satellite", satellite, "-o", "p.png", "pass.wav"});
        ASSERT_EQ(decoded.exitStatus, 0) << decoded.errors;
        std::vector<double> errors;
        std::istringstream lines(decoded.output);
        for (std::string line; std::getline(lines, line);) {
            double kelvin = 0;
            if (std::sscanf(line.c_str(), " black body: %lf K", &kelvin) != 1) continue;
            errors.push_back(std::abs(kelvin - sent));
            EXPECT_NE(line.find("over "), std::string::npos) << line;
        }
        ASSERT_GE(errors.size(), 12u);
        for (double error : errors) EXPECT_LT(error, 0.5);
        passErrors.push_back(median(errors));
    }
    EXPECT_LT(median(passErrors), 0.5)
        << "kelvin, the median over the seeds of each pass's median error";
}
INSTANTIATE_TEST_SUITE_P(ProductsAccuracy, WeakSignal, testing::Values("15", "18", "19"), noaaName);

} // namespace

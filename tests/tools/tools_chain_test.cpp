// The chain as a user runs it: tulma-synth makes a recording whose true picture is known,
// tulma demodulates it, tulma-png straightens it; the result is held against the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/support/tool_chain.h"

namespace {

constexpr double kWanted = 0.98;    // correlation with the true picture
constexpr double kPairsPerWavBlock = 32767.0 / 32768.0; // a .WAV or .BIN block loses one pair

// Whether every tool of the chain ran and left what the checks read; each lack is reported.
bool chainRan(const ChainRun& chain) {
    EXPECT_EQ(chain.synth.exitStatus, 0) << chain.synth.errors;
    EXPECT_EQ(chain.tulma.exitStatus, 0) << chain.tulma.output;
    EXPECT_EQ(chain.png.exitStatus, 0) << chain.png.errors;
    EXPECT_TRUE(chain.report.has_value()) << chain.png.output;
    EXPECT_TRUE(chain.picture.has_value());
    EXPECT_TRUE(chain.truth.has_value());
    return chain.synth.exitStatus == 0 && chain.tulma.exitStatus == 0 && chain.png.exitStatus == 0 &&
           chain.report && chain.picture && chain.truth;
}

struct Recovery {
    std::string name;
    std::string recording;
    std::vector<std::string> synth;
    std::vector<std::string> tulma;
    double period; // pixels per line that tulma's rules give for that recording
};

// Each recording is recovered straight, at the period the walk's rules predict, and close to
// its true picture.
TEST(ToolChain, RecoversTheTestCardStraight) {
    // .VOC at 104 us a sample: 4807.69 samples a line; blocks of 32762 that lose 3 and 2
    // samples, made up by /E+3 /O+2; every block one pair short; /C-601 drops one in 601.
    double vocRate = 1e6 / 104.0, vocSamples = 2.0 * 32762 + 5;
    double vocPeriod = vocRate / 2.0 * (vocSamples - 2.0) / vocSamples * 600.0 / 601.0;
    const Recovery cases[] = {
        {"wav at 9600 Hz", "card.wav", {"--lines", "40"}, {"/C+0"}, 4800.0 * kPairsPerWavBlock},
        {"bin at 9600 Hz", "card.bin", {"--lines", "40"}, {"/C+0"}, 4800.0 * kPairsPerWavBlock},
        {"voc with DMA losses", "card.voc", {"--lines", "40", "--rate", "9615.38", "--lost", "3,2"}, {}, vocPeriod},
        {"wav with a 250 ppm clock", "fast.wav", {"--lines", "40", "--ppm", "250"}, {"/C+0"},
         4800.0 * 1.00025 * kPairsPerWavBlock},
        {"zero-centred, phase 37", "zero.wav", {"--lines", "40", "--zero-centred", "--phase", "37"}, {"/C+0", "/Z"},
         4800.0 * kPairsPerWavBlock},
    };
    for (const Recovery& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ChainRun chain = runChain(folder, c.recording, c.synth, c.tulma, {"--auto", "--apt"});
        if (!chainRan(chain)) continue;
        EXPECT_NEAR(chain.report->period, c.period, 0.02);
        EXPECT_EQ(chain.report->found, chain.report->lines);
        EXPECT_GE(chain.report->lines, 30);
        EXPECT_EQ(chain.picture->width, 2080);
        EXPECT_EQ(chain.picture->height, chain.report->lines);
        double correlation = bestCorrelation(*chain.picture, *chain.truth);
        EXPECT_GE(correlation, kWanted);
        std::printf("[ figures  ] %s: period %.4f (rules %.4f), sync %ld/%ld, correlation %.5f\n", c.name.c_str(),
                    chain.report->period, c.period, chain.report->found, chain.report->lines, correlation);
    }
}

TEST(ToolChain, MeasuresTheSkewOfAFastClock) {
    TempFolder folder;
    ChainRun chain = runChain(folder, "fast.wav", {"--lines", "40", "--ppm", "250"}, {"/C+0"}, {"--auto", "--apt"});
    ASSERT_TRUE(chainRan(chain));
    // 250 ppm fast: 1.2 samples a line more, less the pair each block loses.
    double expected = 4800.0 * 1.00025 * kPairsPerWavBlock - 4800.0;
    EXPECT_NEAR(chain.report->skew, expected, 0.1 * std::abs(expected));
    std::printf("[ figures  ] 250 ppm: skew %.4f pixels per line, expected %.4f\n", chain.report->skew, expected);
    // Cut at 4800 without the sync, the same stream leans by the skew: the last line starts
    // tens of pixels later than the first, and the straightened picture does not.
    EXPECT_GE(bestCorrelation(*chain.picture, *chain.truth), kWanted);
    ToolRun leaning = runPng(folder, {"--width", "4800", "--apt", "stream.img", "leaning.png"});
    ASSERT_EQ(leaning.exitStatus, 0) << leaning.errors;
    auto picture = readPictureFile(folder / "leaning.png");
    ASSERT_TRUE(picture.has_value());
    EXPECT_LT(bestCorrelation(*picture, *chain.truth), bestCorrelation(*chain.picture, *chain.truth) - 0.05);
    // Without --apt the straightened lines keep the measured period, rounded.
    ASSERT_EQ(runPng(folder, {"--auto", "stream.img", "pixels.png"}).exitStatus, 0);
    auto pixels = readPictureFile(folder / "pixels.png");
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->width, 4801);
    EXPECT_EQ(pixels->height, chain.report->lines);
}

TEST(ToolChain, FindsTheSyncInNoise) {
    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        TempFolder folder;
        ChainRun chain = runChain(folder, "noisy.wav", {"--lines", "40", "--snr", "10", "--seed", seed}, {"/C+0"},
                                  {"--auto", "--apt"});
        if (!chainRan(chain)) continue;
        EXPECT_GE(chain.report->foundShare(), 0.9);
        EXPECT_NEAR(chain.report->period, 4800.0 * kPairsPerWavBlock, 0.05);
        std::printf("[ figures  ] 10 dB, seed %s: sync %ld/%ld, period %.4f, correlation %.4f\n", seed,
                    chain.report->found, chain.report->lines, chain.report->period,
                    bestCorrelation(*chain.picture, *chain.truth));
    }
}

// With a whole wedge staircase in the picture, --normalize brings black and white back to 0 and
// 255: the picture then matches the truth in its levels, not only in its shape.
TEST(ToolChain, NormalizesFromTheTelemetryWedges) {
    TempFolder folder;
    ChainRun chain = runChain(folder, "wedges.wav", {"--lines", "84", "--phase", "45"}, {"/C+0"},
                              {"--auto", "--apt", "--normalize"});
    ASSERT_TRUE(chainRan(chain));
    EXPECT_NE(chain.png.output.find("contrast: from the telemetry wedges"), std::string::npos) << chain.png.output;
    int truthLine = 0;
    EXPECT_GE(bestCorrelation(*chain.picture, *chain.truth, &truthLine), kWanted);
    double difference = 0;
    for (int y = 0; y < chain.picture->height; ++y) {
        for (int x = 0; x < chain.picture->width; ++x) difference += std::abs(chain.picture->at(x, y) - chain.truth->at(x, y + truthLine));
    }
    difference /= static_cast<double>(chain.picture->pixels.size());
    EXPECT_LT(difference, 4.0);
    std::printf("[ figures  ] wedges: mean difference from the truth %.2f grey levels\n", difference);

    // Without the wedges (too few lines) the percentiles serve.
    TempFolder fewFolder;
    ChainRun few = runChain(fewFolder, "few.wav", {"--lines", "40"}, {"/C+0"}, {"--auto", "--apt", "--normalize"});
    ASSERT_TRUE(chainRan(few));
    EXPECT_NE(few.png.output.find("contrast: from the 1st and 99th percentiles"), std::string::npos) << few.png.output;
}

struct Retiming {
    std::string name;
    std::string recording;
    std::vector<std::string> synth;
    std::vector<std::string> tulma;
    std::string tulmaForPng; // how tulma ran, as tulma-png is told
};

// tulma run again with the factors --auto suggested gives lines of 4800 pixels.
TEST(ToolChain, SuggestedFactorsGiveStraightLines) {
    const Retiming cases[] = {
        {"wav at 9600 Hz, /C+0", "exact.wav", {"--lines", "40"}, {"/C+0"}, "exact.wav /C+0"},
        {"bin at 9600 Hz, start values", "exact.bin", {"--lines", "40"}, {}, "exact.bin"},
        {"wav, 250 ppm fast", "fast.wav", {"--lines", "40", "--ppm", "250"}, {"/C+0"}, "fast.wav /C+0"},
        {"wav, 400 ppm slow", "slow.wav", {"--lines", "40", "--ppm", "-400"}, {"/C+0"}, "slow.wav /C+0"},
        {"voc at 9615.38 Hz losing 3 and 2", "dma.voc", {"--lines", "40", "--rate", "9615.38", "--lost", "3,2"}, {},
         "dma.voc"},
        {"wav at 11025 Hz", "fast.wav", {"--lines", "40", "--rate", "11025"}, {"/C+0"}, "fast.wav /C+0"},
    };
    for (const Retiming& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ChainRun chain = runChain(folder, c.recording, c.synth, c.tulma, {"--auto", "--tulma", c.tulmaForPng});
        if (!chainRan(chain)) continue;
        EXPECT_NEAR(chain.report->suggestedPeriod, 4800.0, 0.01);
        ToolRun again = runTulma(folder, {"./" + c.recording, "again.img", chain.report->suggestedCoarse,
                                          chain.report->suggestedFine});
        ASSERT_EQ(again.exitStatus, 0) << again.output;
        ToolRun measured = runPng(folder, {"--auto", "again.img", "again.png"});
        ASSERT_EQ(measured.exitStatus, 0) << measured.errors;
        auto report = parseAutoReport(measured.output);
        ASSERT_TRUE(report.has_value()) << measured.output;
        EXPECT_NEAR(report->period, 4800.0, 0.05);
        EXPECT_GE(report->foundShare(), 0.9);
        std::printf("[ figures  ] %s: period %.4f, suggested %s %s, then period %.4f\n", c.name.c_str(),
                    chain.report->period, chain.report->suggestedCoarse.c_str(),
                    chain.report->suggestedFine.c_str(), report->period);
    }
}

} // namespace

// The chain as a user runs it: tulma-synth makes a recording whose true picture is known,
// tulma demodulates it, tulma-png straightens it; the result is held against the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/tools/support/tool_chain.h"

namespace {

constexpr double kWanted = 0.98;                        // correlation with the true picture
constexpr double kPairsPerWavBlock = 32767.0 / 32768.0; // a .WAV or .BIN block loses one pair

// Whether every tool of the chain ran and left what the checks read; each lack is reported.
bool chainRan(const ChainRun& chain) {
    EXPECT_EQ(chain.synth.exitStatus, 0) << chain.synth.errors;
    EXPECT_EQ(chain.tulma.exitStatus, 0) << chain.tulma.output;
    EXPECT_EQ(chain.png.exitStatus, 0) << chain.png.errors;
    EXPECT_TRUE(chain.report.has_value()) << chain.png.output;
    EXPECT_TRUE(chain.picture.has_value());
    EXPECT_TRUE(chain.truth.has_value());
    return chain.synth.exitStatus == 0 && chain.tulma.exitStatus == 0 &&
           chain.png.exitStatus == 0 && chain.report && chain.picture && chain.truth;
}

struct Recovery {
    std::string name;
    std::string recording;
    std::vector<std::string> synth;
    std::vector<std::string> tulma;
    double period; // pixels per line that tulma's rules give for that recording
};

// Each recording is recovered straight, at the period the walk's rules predict (within 0.005
// pixel a line: two minutes, so that the step that each block's lost pair makes every 6.8
// lines weighs little in the straight course through the syncs), and close to its true
// picture.
TEST(ToolChain, RecoversTheTestCardStraight) {
    // .VOC at 104 us a sample: 4807.69 samples a line; blocks of 32762 that lose 3 and 2
    // samples, made up by /E+3 /O+2; every block one pair short; /C-601 drops one in 601.
    double vocRate = 1e6 / 104.0, vocSamples = 2.0 * 32762 + 5;
    double vocPeriod = vocRate / 2.0 * (vocSamples - 2.0) / vocSamples * 600.0 / 601.0;
    const Recovery cases[] = {
        {"wav at 9600 Hz", "card.wav", {"--lines", "240"}, {"/C+0"}, 4800.0 * kPairsPerWavBlock},
        {"bin at 9600 Hz", "card.bin", {"--lines", "240"}, {"/C+0"}, 4800.0 * kPairsPerWavBlock},
        {"voc with DMA losses",
         "card.voc",
         {"--lines", "240", "--rate", "9615.38", "--lost", "3,2"},
         {},
         vocPeriod},
        {"wav with a 250 ppm clock",
         "fast.wav",
         {"--lines", "240", "--ppm", "250"},
         {"/C+0"},
         4800.0 * 1.00025 * kPairsPerWavBlock},
        {"wav with a clock 400 ppm slow",
         "slow.wav",
         {"--lines", "240", "--ppm", "-400"},
         {"/C+0"},
         4800.0 * 0.9996 * kPairsPerWavBlock},
        {"wav at 11025 Hz",
         "fast.wav",
         {"--lines", "240", "--rate", "11025"},
         {"/C+0"},
         5512.5 * kPairsPerWavBlock},
        {"zero-centred, phase 37",
         "zero.wav",
         {"--lines", "240", "--zero-centred", "--phase", "37"},
         {"/C+0", "/Z"},
         4800.0 * kPairsPerWavBlock},
    };
    for (const Recovery& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ChainRun chain = runChain(folder, c.recording, c.synth, c.tulma, {"--auto", "--apt"});
        if (!chainRan(chain)) continue;
        EXPECT_NEAR(chain.report->period, c.period, 0.005);
        EXPECT_EQ(chain.report->found, chain.report->lines);
        EXPECT_GE(chain.report->lines, 230);
        EXPECT_EQ(chain.picture->width, 2080);
        EXPECT_EQ(chain.picture->height, chain.report->lines);
        double correlation = bestCorrelation(*chain.picture, *chain.truth);
        EXPECT_GE(correlation, kWanted);
        std::printf("[ figures  ] %s: period %.4f (rules %.4f), sync %ld/%ld, correlation %.5f\n",
                    c.name.c_str(), chain.report->period, c.period, chain.report->found,
                    chain.report->lines, correlation);
    }
}

TEST(ToolChain, MeasuresTheSkewOfAFastClock) {
    TempFolder folder;
    ChainRun chain = runChain(folder, "fast.wav", {"--lines", "40", "--ppm", "250"}, {"/C+0"},
                              {"--auto", "--apt"});
    ASSERT_TRUE(chainRan(chain));
    // 250 ppm fast: 1.2 samples a line more, less the pair each block loses.
    double expected = 4800.0 * 1.00025 * kPairsPerWavBlock - 4800.0;
    EXPECT_NEAR(chain.report->skew, expected, 0.1 * std::abs(expected));
    std::printf("[ figures  ] 250 ppm: skew %.4f pixels per line, expected %.4f\n",
                chain.report->skew, expected);
    // Cut at 4800 without the sync, the same stream leans by the skew: the last line starts
    // tens of pixels later than the first, and the straightened picture does not.
    EXPECT_GE(bestCorrelation(*chain.picture, *chain.truth), kWanted);
    ToolRun leaning = runPng(folder, {"--width", "4800", "--apt", "stream.img", "leaning.png"});
    ASSERT_EQ(leaning.exitStatus, 0) << leaning.errors;
    auto picture = readPictureFile(folder / "leaning.png");
    ASSERT_TRUE(picture.has_value());
    EXPECT_LT(bestCorrelation(*picture, *chain.truth),
              bestCorrelation(*chain.picture, *chain.truth) - 0.05);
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
        ChainRun chain =
            runChain(folder, "noisy.wav", {"--lines", "40", "--snr", "10", "--seed", seed},
                     {"/C+0"}, {"--auto", "--apt"});
        if (!chainRan(chain)) continue;
        EXPECT_GE(chain.report->foundShare(), 0.9);
        EXPECT_NEAR(chain.report->period, 4800.0 * kPairsPerWavBlock, 0.05);
        std::printf("[ figures  ] 10 dB, seed %s: sync %ld/%ld, period %.4f, correlation %.4f\n",
                    seed, chain.report->found, chain.report->lines, chain.report->period,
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
    EXPECT_NE(chain.png.output.find("contrast: from the telemetry wedges"), std::string::npos)
        << chain.png.output;
    int truthLine = 0;
    EXPECT_GE(bestCorrelation(*chain.picture, *chain.truth, &truthLine), kWanted);
    double difference = 0;
    for (int y = 0; y < chain.picture->height; ++y) {
        for (int x = 0; x < chain.picture->width; ++x)
            difference += std::abs(chain.picture->at(x, y) - chain.truth->at(x, y + truthLine));
    }
    difference /= static_cast<double>(chain.picture->pixels.size());
    EXPECT_LT(difference, 4.0);
    std::printf("[ figures  ] wedges: mean difference from the truth %.2f grey levels\n",
                difference);

    // Without the wedges (too few lines) the percentiles serve.
    TempFolder fewFolder;
    ChainRun few = runChain(fewFolder, "few.wav", {"--lines", "40"}, {"/C+0"},
                            {"--auto", "--apt", "--normalize"});
    ASSERT_TRUE(chainRan(few));
    EXPECT_NE(few.png.output.find("contrast: from the 1st and 99th percentiles"), std::string::npos)
        << few.png.output;
}

struct Scene {
    std::string name;
    std::vector<std::string> synth;
    double leastCorrelation;
};

// The picture against the truth, at every noise from 30 dB down to -3 dB, with clocks that run
// fast or drift. The least figures are what tulma-png reached on the same recordings before each
// line was cut along the course of its neighbours and each word smoothed to suit the noise (a
// drifting clock took that one to 0.64), and at 0 and -3 dB what a good decoder reaches.
TEST(ToolChain, PictureStaysCloseToTheTruthInNoise) {
    std::vector<Scene> scenes = {
        {"30 dB", {"--snr", "30"}, 0.994},
        {"20 dB", {"--snr", "20"}, 0.986},
        {"10 dB", {"--snr", "10"}, 0.914},
        {"5 dB", {"--snr", "5"}, 0.773},
        {"10 dB, 250 ppm fast", {"--snr", "10", "--ppm", "250"}, 0.915},
        {"10 dB, drifting from 0 to 300 ppm", {"--snr", "10", "--ppm-drift", "300"}, 0.914},
    };
    for (const char* seed : {"1", "2", "3", "4", "5"}) {
        scenes.push_back({std::string("0 dB, seed ") + seed, {"--snr", "0", "--seed", seed}, 0.55});
        scenes.push_back(
            {std::string("-3 dB, seed ") + seed, {"--snr", "-3", "--seed", seed}, 0.41});
    }
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        TempFolder folder;
        std::vector<std::string> synth = {"--lines", "512"};
        synth.insert(synth.end(), s.synth.begin(), s.synth.end());
        ChainRun chain = runChain(folder, "pass.wav", synth, {"/C+0"}, {"--auto", "--apt"});
        if (!chainRan(chain)) continue;
        double correlation = bestCorrelation(*chain.picture, *chain.truth);
        EXPECT_GE(correlation, s.leastCorrelation);
        std::printf("[ figures  ] %s: correlation %.4f, sync %ld/%ld\n", s.name.c_str(),
                    correlation, chain.report->found, chain.report->lines);
    }
}

// A clock whose error grows from 0 to 300 parts per million over a 15-minute pass, as a sound
// card's does while it warms up: every row stays within a word of where the truth has it.
TEST(ToolChain, FollowsADriftingClock) {
    TempFolder folder;
    ChainRun chain =
        runChain(folder, "warming.wav", {"--lines", "1800", "--snr", "20", "--ppm-drift", "300"},
                 {"/C+0"}, {"--auto", "--apt"});
    ASSERT_TRUE(chainRan(chain));
    EXPECT_GE(chain.report->foundShare(), 0.99);
    int truthLine = 0;
    EXPECT_GE(bestCorrelation(*chain.picture, *chain.truth, &truthLine), 0.98);
    std::vector<double> shifts = rowShifts(*chain.picture, *chain.truth, truthLine);
    ASSERT_GE(shifts.size(), 1790u);
    double worst = 0;
    for (std::size_t y = 0; y < shifts.size(); ++y) {
        EXPECT_LE(std::abs(shifts[y]), 1.0) << "row " << y;
        worst = std::max(worst, std::abs(shifts[y]));
    }
    std::printf("[ figures  ] 0 to 300 ppm over 15 minutes: rows at most %.3f word from straight\n",
                worst);
}

// Where the noise is strong the lines are still cut within a word of a perfect cut: the same
// recording demodulated with the factors that give exactly 4800 pixels a line and cut every
// 4800 pixels.
TEST(ToolChain, CutsWithinAWordOfAPerfectCut) {
    for (const char* snr : {"0", "-3"}) {
        SCOPED_TRACE(snr);
        TempFolder folder;
        // tulma's start values for a .WAV file leave the lines 10 pixels short.
        ChainRun chain =
            runChain(folder, "pass.wav", {"--lines", "512", "--snr", snr}, {}, {"--auto", "--apt"});
        if (!chainRan(chain)) continue;
        ASSERT_EQ(runTulma(folder, {"./pass.wav", "perfect.img", "/C+0", "/F+32768"}).exitStatus,
                  0);
        // tulma's first pixel pairs the first sample with the slot carried into the first
        // block, which is empty: line k starts at pixel 4800 k + 1.
        std::vector<uint8_t> stream = folder.read("perfect.img");
        folder.write("perfect.img", std::vector<uint8_t>(stream.begin() + 1, stream.end()));
        ToolRun cut = runPng(folder, {"--apt", "perfect.img", "perfect.png"});
        ASSERT_EQ(cut.exitStatus, 0) << cut.errors;
        auto perfect = readPictureFile(folder / "perfect.png");
        ASSERT_TRUE(perfect.has_value());
        int line = 0;
        bestCorrelation(*chain.picture, *perfect, &line);
        std::vector<double> shifts = rowShifts(*chain.picture, *perfect, line);
        ASSERT_GE(shifts.size(), 500u);
        double worst = 0;
        for (std::size_t y = 0; y < shifts.size(); ++y) {
            EXPECT_LE(std::abs(shifts[y]), 1.0) << "row " << y;
            worst = std::max(worst, std::abs(shifts[y]));
        }
        std::printf("[ figures  ] %s dB: rows at most %.3f word from a perfect cut\n", snr, worst);
    }
}

struct Telling {
    std::string name;
    std::vector<std::string> synth;
    int status;
    std::vector<std::string>
        said; // on standard error when the status is 1, else on standard output
};

// Where the lines cannot be found, the message names the likely cause and what to do; where the
// fit is weak or the rate far from 9600, the report says so.
TEST(ToolChain, SaysWhatTheLinesTellOfTheRecording) {
    const Telling cases[] = {
        {"48 kHz, not brought to 9600",
         {"--lines", "20", "--rate", "48000"},
         1,
         {"no sync found in stream.img: the stream repeats every 2399",
          "as a recording of 48000 samples a second would", "not brought to 9600 samples a second",
          "sox --norm in.wav -c 1 -b 8 -e unsigned-integer -r 9600"}},
        {"44.1 kHz, not brought to 9600",
         {"--lines", "30", "--rate", "44100"},
         1,
         {"the stream repeats every 2204", "as a recording of 44100 samples a second would"}},
        {"11025 Hz",
         {"--lines", "20", "--rate", "11025"},
         0,
         {"recording: 5512.5", "warning: 11025.0",
          "is far from 9600: the recording was probably converted at the wrong rate"}},
        {"sync on a fifth of the lines",
         {"--lines", "200", "--snr", "-3"},
         0,
         {"pixels per line), unreliable: sync found on fewer than half of the lines\n"}},
        // tulma leaves out the last 30464 samples, less than a block: 13 lines are left.
        {"a fine factor beyond the recording",
         {"--lines", "20", "--ppm", "30"},
         0,
         {"first acts after", "and tulma makes 65534 of this recording: no effect within it)\n"}},
    };
    for (const Telling& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ChainRun chain =
            runChain(folder, "pass.wav", c.synth, {"/C+0"}, {"--auto", "--tulma", "pass.wav /C+0"});
        ASSERT_EQ(chain.png.exitStatus, c.status) << chain.png.output << chain.png.errors;
        const std::string& said = c.status == 0 ? chain.png.output : chain.png.errors;
        for (const std::string& part : c.said)
            EXPECT_NE(said.find(part), std::string::npos) << part << " in\n" << said;
        EXPECT_EQ(folder.exists("picture.png"), c.status == 0);
        // A rate near 9600 raises no warning, and a good fit no doubt.
        if (c.status == 0 && c.name != "11025 Hz") {
            EXPECT_EQ(said.find("warning"), std::string::npos) << said;
        }
    }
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
        {"wav, 250 ppm fast",
         "fast.wav",
         {"--lines", "40", "--ppm", "250"},
         {"/C+0"},
         "fast.wav /C+0"},
        {"wav, 400 ppm slow",
         "slow.wav",
         {"--lines", "40", "--ppm", "-400"},
         {"/C+0"},
         "slow.wav /C+0"},
        {"voc at 9615.38 Hz losing 3 and 2",
         "dma.voc",
         {"--lines", "40", "--rate", "9615.38", "--lost", "3,2"},
         {},
         "dma.voc"},
        {"wav at 11025 Hz",
         "fast.wav",
         {"--lines", "40", "--rate", "11025"},
         {"/C+0"},
         "fast.wav /C+0"},
    };
    for (const Retiming& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ChainRun chain =
            runChain(folder, c.recording, c.synth, c.tulma, {"--auto", "--tulma", c.tulmaForPng});
        if (!chainRan(chain)) continue;
        EXPECT_NEAR(chain.report->suggestedPeriod, 4800.0, 0.01);
        ToolRun again =
            runTulma(folder, {"./" + c.recording, "again.img", chain.report->suggestedCoarse,
                              chain.report->suggestedFine});
        ASSERT_EQ(again.exitStatus, 0) << again.output;
        ToolRun measured = runPng(folder, {"--auto", "again.img", "again.png"});
        ASSERT_EQ(measured.exitStatus, 0) << measured.errors;
        auto report = parseAutoReport(measured.output);
        ASSERT_TRUE(report.has_value()) << measured.output;
        EXPECT_NEAR(report->period, 4800.0, 0.05);
        EXPECT_GE(report->foundShare(), 0.9);
        std::printf("[ figures  ] %s: period %.4f, suggested %s %s, then period %.4f\n",
                    c.name.c_str(), chain.report->period, chain.report->suggestedCoarse.c_str(),
                    chain.report->suggestedFine.c_str(), report->period);
    }
}

} // namespace

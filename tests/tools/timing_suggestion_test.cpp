// The timing figures of tulma-png held against tulma itself: the built program demodulates
// recordings made here, and what it writes is what the figures must foresee.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_runs/timing_suggestion.h"
#include "formats/signed_figure.h"
#include "testkit/recordings.h"
#include "tests/tools/support/tool_chain.h"

namespace {

using engine_runs::pairsPerSample;
using engine_runs::pixelsPerPair;
using engine_runs::suggestTiming;
using engine_runs::TimingSuggestion;

constexpr long kFixedBlock = sample_formats::kFixedBlockSamples;

std::string factor(char letter, long value) {
    SignedFigure figure = signedFigure(value);
    return std::string("/") + letter + figure.sign + std::to_string(figure.magnitude);
}

// The pixels tulma writes for `recording` (already in the folder) with these options, or -1
// when it fails.
long pixelsOfTulma(const TempFolder& folder, const std::string& recording,
                   std::vector<std::string> options) {
    options.insert(options.begin(), {"./" + recording, "stream.img"});
    ToolRun run = runTulma(folder, options);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    if (run.exitStatus != 0 || !folder.exists("stream.img")) return -1;
    return static_cast<long>(std::filesystem::file_size(folder / "stream.img"));
}

TEST(TimingSuggestion, RatesAgreeWithTulmasWalk) {
    const TimingFactors cases[] = {
        {0, 0},  {-480, 0},     {-601, 0}, {0, -5000}, {-3, -4}, {-601, -99},
        {2, 0},  {3, 0},        {0, 7},    {601, 0},   {3, 2},   {97, 1234},
        {-3, 4}, {-601, 32768}, {3, -4},   {250, -77}, {-2, 0},  {0, 2},
    };
    TempFolder folder;
    const long blocks = 6;
    folder.write("rec.bin",
                 recordings::noiseSamples(static_cast<std::size_t>(blocks * kFixedBlock)));
    const long pixelsWithout = pixelsOfTulma(folder, "rec.bin", {"/C+0", "/F+0"});
    for (TimingFactors f : cases) {
        SCOPED_TRACE(factor('C', f.coarseTiming) + " " + factor('F', f.fineTiming));
        long pixels = pixelsOfTulma(folder, "rec.bin",
                                    {factor('C', f.coarseTiming), factor('F', f.fineTiming)});
        // The counters start at 0, so a run may be off the long-run rate by a pixel or two.
        EXPECT_NEAR(static_cast<double>(pixels),
                    pixelsPerPair(f) * static_cast<double>(pixelsWithout), 2.0);
    }
}

// Each block gives one pixel fewer than it has samples after its DMA adjustment, which is what
// pairsPerSample tells per sample of a recording whose lost samples the adjustments make up.
TEST(TimingSuggestion, PairsPerSampleCountWhatTheBlocksGive) {
    struct Blocks {
        const char* recording;
        long samples; // per block
        int even, odd;
    };
    const Blocks cases[] = {
        {"rec.bin", kFixedBlock, 0, 0}, {"rec.wav", kFixedBlock, 3, -2}, {"rec.voc", 32762, 3, 2},
        {"rec.voc", 1000, -256, 256},   {"rec.voc", 200, 0, -199},
    };
    for (const Blocks& c : cases) {
        SCOPED_TRACE(std::string(c.recording) + " of blocks of " + std::to_string(c.samples) +
                     ", " + factor('E', c.even) + " " + factor('O', c.odd));
        TempFolder folder;
        const int blocks = 4;
        recordings::Bytes block = recordings::noiseSamples(static_cast<std::size_t>(c.samples));
        recordings::Bytes samples;
        for (int i = 0; i < blocks; ++i) samples = recordings::concat(samples, block);
        std::string name = c.recording;
        folder.write(name, name.ends_with(".voc")
                               ? recordings::vocFile(std::vector<recordings::Bytes>(blocks, block))
                           : name.ends_with(".wav") ? recordings::wavFile(samples)
                                                    : samples);
        long pixels =
            pixelsOfTulma(folder, name, {"/C+0", factor('E', c.even), factor('O', c.odd)});
        double recorded = blocks / 2.0 * (2.0 * static_cast<double>(c.samples) + c.even + c.odd);
        EXPECT_DOUBLE_EQ(static_cast<double>(pixels),
                         pairsPerSample(c.samples, c.even, c.odd) * recorded);
    }
}

// A recording of a known length per line, demodulated with some factors, measured, and
// demodulated again with the suggestion: the lines then come out 4800 pixels long, as the
// suggestion said they would.
TEST(TimingSuggestion, SuggestedFactorsGiveLinesOf4800Pixels) {
    struct Recording {
        double samplesPerLine;
        TimingFactors used;
    };
    const Recording cases[] = {
        {4800.0, {-480, 0}},      {4801.2, {0, 0}},     {4797.9, {0, 0}},
        {5512.5, {0, 0}},         {4800.55, {-601, 0}}, {4807.69, {-601, 77}},
        {4800.0, {-480, -12345}}, {9600.0, {0, 0}},     {4800.0, {3, 0}},
    };
    TempFolder folder;
    const long samples = 64 * kFixedBlock;
    folder.write("rec.bin", recordings::noiseSamples(static_cast<std::size_t>(samples)));
    for (const Recording& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.samplesPerLine << " samples a line, made with "
                     << factor('C', c.used.coarseTiming) << " " << factor('F', c.used.fineTiming));
        const double lines = static_cast<double>(samples) / c.samplesPerLine;
        long made = pixelsOfTulma(
            folder, "rec.bin", {factor('C', c.used.coarseTiming), factor('F', c.used.fineTiming)});
        TimingSuggestion suggestion = suggestTiming(static_cast<double>(made) / lines, c.used);
        TimingFactors s = suggestion.factors;
        long again = pixelsOfTulma(folder, "rec.bin",
                                   {factor('C', s.coarseTiming), factor('F', s.fineTiming)});
        double period = static_cast<double>(again) / lines;
        EXPECT_NEAR(period, 4800.0, 0.02)
            << factor('C', s.coarseTiming) << " " << factor('F', s.fineTiming);
        EXPECT_NEAR(suggestion.period, period, 0.02);
    }
}

TEST(TimingSuggestion, LeavesTheCoarseFactorOffForSmallCorrections) {
    struct Exact {
        double measured;
        TimingFactors used, suggested;
    };
    const Exact cases[] = {
        {4800.0, {0, 0}, {0, 0}}, // straight already
        {4800.0, {-601, 0}, {-601, 0}},
        {4800.0 * 32767 / 32768, {0, 0}, {0, 32768}}, // the lost pair alone: beyond /C's range
        {2400.0, {0, 0}, {2, 0}},                     // every pair twice
        {9600.0, {0, 0}, {-2, 0}},                    // every other pair dropped
    };
    for (const Exact& c : cases) {
        SCOPED_TRACE(c.measured);
        TimingSuggestion s = suggestTiming(c.measured, c.used);
        EXPECT_EQ(s.factors.coarseTiming, c.suggested.coarseTiming);
        EXPECT_EQ(s.factors.fineTiming, c.suggested.fineTiming);
    }
}

} // namespace

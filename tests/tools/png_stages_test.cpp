// The stages of tulma-png that are its own: how tulma ran, the timing suggestion and the
// command line. The line finder's stages have tests of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "demod/demodulator_table.h"
#include "demod/memory_stream.h"
#include "demod/pixel_stream.h"
#include "png/png_command_line.h"
#include "png/timing_suggestion.h"
#include "png/tulma_run.h"

namespace {

// Pixels tulma's own walk makes from `blocks` blocks of 32768 slots with these factors.
long walkPixels(TimingFactors factors, int blocks) {
    DemodulatorTable table;
    table.entries.reset(new uint8_t[DemodulatorTable::kSize]());
    MemoryStream out;
    PixelStream stream;
    stream.writer.output = &out;
    startPixelStream(stream);
    SampleBuffer samples;
    for (int block = 0; block < blocks; ++block) EXPECT_TRUE(demodulateBlock(stream, samples, 32768, 0, table, factors));
    EXPECT_TRUE(finishImage(stream.writer));
    return static_cast<long>(out.bytes().size());
}

TEST(TimingSuggestion, RatesAgreeWithTulmasWalk) {
    const TimingFactors cases[] = {
        {0, 0}, {-480, 0}, {-601, 0}, {0, -5000}, {-3, -4}, {-601, -99}, {2, 0}, {3, 0}, {0, 7},
        {601, 0}, {3, 2}, {97, 1234}, {-3, 4}, {-601, 32768}, {3, -4}, {250, -77}, {-2, 0}, {0, 2},
    };
    const int blocks = 6;
    const double pairs = blocks * 32767.0;
    for (TimingFactors f : cases) {
        SCOPED_TRACE(testing::Message() << "/C" << f.coarseTiming << " /F" << f.fineTiming);
        // The counters start at 0, so a run may be off the long-run rate by a pixel or two.
        EXPECT_NEAR(static_cast<double>(walkPixels(f, blocks)), pixelsPerPair(f) * pairs, 2.0);
    }
}

TEST(TimingSuggestion, PairsPerSampleCountTheLostPair) {
    EXPECT_DOUBLE_EQ(pairsPerSample(32768, 0, 0), 32767.0 / 32768.0);
    EXPECT_DOUBLE_EQ(pairsPerSample(32762, 3, 2), (2.0 * 32762 + 3) / (2.0 * 32762 + 5));
}

struct Suggestion {
    double measured;
    TimingFactors used;
};

// The coarse factor does what a whole coarse factor can, give or take two, and the fine factor
// then brings the period within a hundredth of a pixel.
TEST(TimingSuggestion, SuggestsFactorsForFourThousandEightHundred) {
    const Suggestion cases[] = {
        {4800.0 * 32767 / 32768, {-480, 0}}, {4801.2, {0, 0}},      {4797.9, {0, 0}},
        {5512.5, {0, 0}},                     {4799.55, {-601, 0}}, {4807.69, {-601, 77}},
        {4789.86, {-480, -12345}},            {3000.0, {3, 0}},
    };
    for (const Suggestion& c : cases) {
        SCOPED_TRACE(testing::Message() << c.measured << " with /C" << c.used.coarseTiming << " /F" << c.used.fineTiming);
        TimingSuggestion s = suggestTiming(c.measured, c.used);
        double wanted = pixelsPerPair(c.used) * 4800.0 / c.measured;
        double coarseAlone = std::abs(pixelsPerPair({s.factors.coarseTiming, 0}) - wanted);
        for (int further : {-3, 3}) {
            auto other = static_cast<int16_t>(s.factors.coarseTiming + further);
            if (std::abs(other) < 2 || (other < 0) != (s.factors.coarseTiming < 0)) continue;
            EXPECT_LT(coarseAlone, std::abs(pixelsPerPair({other, 0}) - wanted)) << "/C" << other;
        }
        EXPECT_NEAR(s.period, 4800.0, 0.01);
        EXPECT_DOUBLE_EQ(s.period, c.measured * pixelsPerPair(s.factors) / pixelsPerPair(c.used));
    }
}

TEST(TimingSuggestion, LeavesTheCoarseFactorOffForSmallCorrections) {
    struct Exact {
        double measured;
        TimingFactors used, suggested;
    };
    const Exact cases[] = {
        {4800.0, {0, 0}, {0, 0}},                     // straight already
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

TEST(TulmaRun, ReadsTulmasOwnArguments) {
    struct RunCase {
        std::string arguments;
        int16_t even, odd, coarse;
        int32_t fine;
    };
    const RunCase cases[] = {
        {"pass.voc", 3, 2, -601, 0},
        {"pass.wav", 0, 0, -480, 0},
        {"/C+0 pass.bin out.img /F-99", 0, 0, 0, -99},
        {"pass.voc /E+1 /O=-2", 1, -2, -601, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        DemodSettings settings;
        std::string error;
        ASSERT_TRUE(readTulmaRun(c.arguments, settings, error)) << error;
        EXPECT_EQ(settings.evenAdjust, c.even);
        EXPECT_EQ(settings.oddAdjust, c.odd);
        EXPECT_EQ(settings.coarseTiming, c.coarse);
        EXPECT_EQ(settings.fineTiming, c.fine);
    }
    for (const char* bad : {"pass.txt", "", "pass.wav /Q"}) {
        SCOPED_TRACE(bad);
        DemodSettings settings;
        std::string error;
        EXPECT_FALSE(readTulmaRun(bad, settings, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PngCommandLine, ReadsEveryOptionAndRefusesWhatDoesNotGoTogether) {
    struct Good {
        std::vector<std::string_view> arguments;
        int width;
        bool findLines, apt, normalize;
        ChannelChoice channel;
        std::string tulma;
    };
    const Good good[] = {
        {{"in.img", "out.png"}, 0, false, false, false, ChannelChoice::Both, "recording.wav"},
        {{"--width", "2400", "in.img", "out.png"}, 2400, false, false, false, ChannelChoice::Both, "recording.wav"},
        {{"--auto", "--apt", "--channel=b", "--normalize", "in.img", "out.png"}, 0, true, true, true, ChannelChoice::B, "recording.wav"},
        {{"in.img", "--tulma", "p.voc /C-601", "out.png", "--block", "8000"}, 0, false, false, false, ChannelChoice::Both, "p.voc /C-601"},
    };
    for (const Good& g : good) {
        PngSettings settings;
        std::string error;
        ASSERT_TRUE(readPngCommandLine(settings, g.arguments, error)) << error;
        EXPECT_EQ(settings.input, "in.img");
        EXPECT_EQ(settings.output, "out.png");
        EXPECT_EQ(settings.width, g.width);
        EXPECT_EQ(settings.findLines, g.findLines);
        EXPECT_EQ(settings.apt, g.apt);
        EXPECT_EQ(settings.normalize, g.normalize);
        EXPECT_EQ(settings.channel, g.channel);
        EXPECT_EQ(settings.tulmaArguments, g.tulma);
    }
    struct Bad {
        std::vector<std::string_view> arguments;
        std::string message;
    };
    const Bad bad[] = {
        {{"in.img"}, "an input and an output name are needed"},
        {{"a", "b", "c"}, "more than two names"},
        {{"--width", "0", "a", "b"}, "bad value for --width"},
        {{"--width", "12x", "a", "b"}, "bad value for --width"},
        {{"a", "b", "--width"}, "--width needs a value"},
        {{"--auto", "--width", "4800", "a", "b"}, "do not go together"},
        {{"--channel", "a", "x", "y"}, "--channel needs --apt"},
        {{"--apt", "--channel", "c", "x", "y"}, "bad value for --channel"},
        {{"--auto=1", "x", "y"}, "takes no value"},
        {{"--block", "2", "x", "y"}, "bad value for --block"},
        {{"--colour", "x", "y"}, "unknown option --colour"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        PngSettings settings;
        std::string error;
        EXPECT_FALSE(readPngCommandLine(settings, b.arguments, error));
        EXPECT_NE(error.find(b.message), std::string::npos) << error;
    }
}

} // namespace

// The stages of tulma-png one by one, on streams built here whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "png/line_period.h"
#include "png/line_resampler.h"
#include "png/straightening.h"
#include "png/sync_correlator.h"
#include "png/sync_search.h"

namespace {

// A stream of APT-like lines: Sync A (black 20, white 200) at `offset + line * period`, laid on
// noise of spread `noise` around 100, with the sync left out of the lines in `missing`.
std::vector<uint8_t> syncStream(long lines, double offset, double period, double noise,
                                const std::vector<long>& missing = {}, uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0.0, noise);
    auto length = static_cast<std::size_t>(offset + period * static_cast<double>(lines) + period);
    std::vector<double> values(length);
    for (double& v : values) v = 100.0 + spread(random);
    double wordWidth = period / apt::kWordsPerLine;
    for (long line = 0; line < lines; ++line) {
        if (std::find(missing.begin(), missing.end(), line) != missing.end()) continue;
        double start = offset + period * static_cast<double>(line);
        auto first = static_cast<long>(std::ceil(start));
        int width = static_cast<int>(apt::kSyncWords * wordWidth) - 1;
        std::vector<double> pattern = syncTemplate(wordWidth, static_cast<double>(first) - start, width);
        for (int k = 0; k < width; ++k) {
            values[static_cast<std::size_t>(first + k)] = 20.0 + 180.0 * pattern[static_cast<std::size_t>(k)] + spread(random);
        }
    }
    std::vector<uint8_t> pixels(length);
    for (std::size_t i = 0; i < length; ++i) pixels[i] = static_cast<uint8_t>(std::lround(std::clamp(values[i], 0.0, 255.0)));
    return pixels;
}

std::vector<uint8_t> noiseStream(std::size_t length, uint32_t seed = 3) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(length);
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    return pixels;
}

TEST(LinePeriod, FindsAFractionalPeriodNearTheNominal) {
    for (double period : {4800.0, 4799.85, 4801.3, 4620.4, 5512.5}) {
        SCOPED_TRACE(period);
        auto found = findLinePeriod(syncStream(20, 300.0, period, 10.0));
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(*found, period, 0.5);
    }
}

TEST(LinePeriod, NeedsTwoLinesOfTheLongestPeriod) {
    std::vector<uint8_t> lines = syncStream(3, 0.0, 3840.0, 5.0);
    EXPECT_FALSE(findLinePeriod(std::span(lines).first(2 * 3840 - 1)).has_value());
    EXPECT_NEAR(findLinePeriod(std::span(lines).first(2 * 3840)).value_or(0), 3840.0, 0.5);
    EXPECT_FALSE(findLinePeriod({}).has_value());
    EXPECT_FALSE(findLinePeriod(std::vector<uint8_t>(20000, 5)).has_value());
}

TEST(SyncCorrelator, ScoresTheSyncHighestWhereItStarts) {
    std::vector<uint8_t> pixels = syncStream(3, 1234.25, 4800.0, 0.0);
    SyncCorrelator correlator = makeSyncCorrelator(pixels, 4800.0);
    EXPECT_GT(scoreAt(correlator, 1234.25), 0.99);
    EXPECT_LT(scoreAt(correlator, 1234.25 + 2 * 4800.0 / 2080), -0.5); // half a cycle on: black for white
    EXPECT_LT(scoreAt(correlator, 3000.0), 0.5);
    EXPECT_EQ(scoreAt(correlator, -1.0), -1.0);
    EXPECT_EQ(scoreAt(correlator, static_cast<double>(pixels.size())), -1.0);
    std::vector<float> every = scoreEveryPosition(correlator);
    auto best = std::max_element(every.begin(), every.begin() + 4800) - every.begin();
    EXPECT_NEAR(static_cast<double>(best), 1234.25, 1.0);
}

struct SyncCase {
    std::string name;
    double offset, period, noise, roughPeriod;
    std::vector<long> missing;
};

TEST(SyncSearch, FitsTheSyncsOfEveryLine) {
    const SyncCase cases[] = {
        {"straight", 100.0, 4800.0, 5.0, 4800.0, {}},
        {"skewed, from a rough period", 2000.5, 4801.2, 5.0, 4800.6, {}},
        {"slow, syncs lost", 4700.0, 4797.9, 5.0, 4798.5, {2, 3, 9}},
        {"noisy", 333.3, 4799.85, 30.0, 4799.9, {}},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.name);
        const long lines = 16;
        std::vector<uint8_t> pixels = syncStream(lines, c.offset, c.period, c.noise, c.missing);
        auto fit = findSyncs(pixels, c.roughPeriod);
        ASSERT_TRUE(fit.has_value());
        EXPECT_NEAR(fit->period, c.period, 0.02);
        // The first whole line is line 0; the stream's first sync may come a line in.
        long shift = static_cast<long>(std::lround((fit->offset - c.offset) / c.period));
        EXPECT_NEAR(fit->offset, c.offset + static_cast<double>(shift) * c.period, 0.2);
        long expectedFound = 0;
        for (const SyncLine& line : fit->lines) {
            bool missing = line.line + shift >= lines ||
                           std::find(c.missing.begin(), c.missing.end(), line.line + shift) != c.missing.end();
            EXPECT_EQ(line.found, !missing) << "line " << line.line;
            if (line.found) {
                EXPECT_NEAR(line.position, c.offset + c.period * static_cast<double>(line.line + shift), 0.3);
            }
            expectedFound += missing ? 0 : 1;
        }
        EXPECT_EQ(fit->found, expectedFound);
    }
}

TEST(SyncSearch, FindsNothingInNoise) {
    EXPECT_FALSE(findSyncs(noiseStream(30 * 4800), 4800.0).has_value());
    EXPECT_FALSE(findSyncs(std::vector<uint8_t>(30 * 4800, 128), 4800.0).has_value());
    // Two syncs are not a picture.
    EXPECT_FALSE(findSyncs(syncStream(2, 10.0, 4800.0, 5.0), 4800.0).has_value());
}

TEST(Straightening, FollowsAStepAndIgnoresOneJitteringSync) {
    SyncFit fit;
    fit.offset = 10.0;
    fit.period = 4800.0;
    for (long line = 0; line < 8; ++line) {
        // Lines 4.. moved one pixel earlier (a block that lost a pair); line 1's sync is off.
        double position = fit.expected(line) + (line >= 4 ? -0.5 : 0.5) + (line == 1 ? 2.0 : 0.0);
        fit.lines.push_back({line, position, 0.9, line != 6});
    }
    std::vector<double> starts = straightLineStarts(fit);
    ASSERT_EQ(starts.size(), 8u);
    const double expected[] = {0.5, 0.5, 0.5, 0.5, -0.5, -0.5, -0.5, -0.5};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(starts[i] - fit.expected(static_cast<long>(i)), expected[i], 1e-9) << i;
}

TEST(LineResampler, AveragesEachValuesShareOfTheLine) {
    // Lines of 9 pixels, 3 values of 3 pixels each: the mean over the middle 2 of each 3 takes
    // half of the pixels at its edges, so the 200 that ends the first value counts half.
    std::vector<uint8_t> pixels = {10, 10, 200, 50, 50, 50, 90, 90, 90, 10, 10, 10, 50, 50, 50, 90, 90, 90};
    GreyPicture words = resampleLines(pixels, {0.0, 9.0}, 9.0, 3);
    EXPECT_EQ(words.pixels, (std::vector<uint8_t>{58, 50, 90, 10, 50, 90}));
    // Below two pixels a value the mean is over its whole share; a start between pixels counts.
    std::vector<uint8_t> step = {0, 100};
    EXPECT_EQ(resampleLines(step, {0.5}, 1.0, 2).pixels, (std::vector<uint8_t>{0, 100}));
    EXPECT_EQ(resampleLines(step, {0.25}, 1.0, 2).pixels, (std::vector<uint8_t>{0, 50}));
    // Beyond the ends the nearest pixel stands.
    GreyPicture outside = resampleLines(pixels, {-4.0, 16.0}, 2.0, 2);
    EXPECT_EQ(outside.pixels, (std::vector<uint8_t>{10, 10, 90, 90}));
    GreyPicture cut = cutLines(pixels, 5);
    EXPECT_EQ(cut.height, 3);
    EXPECT_EQ(cut.pixels, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 15));
}

} // namespace

// The scan's words: each APT word's place among AVHRR's 2048 samples and its scan angle,
// against the nine zones worked by hand and pyorbital's angle formula.
#include "geo/scan_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

TEST(ScanWords, WordCentresAtTheZonesEdgesAsWorkedByHand) {
    struct Case {
        double word;
        double sample;
    };
    // Zone starts: words 0, 121, 183, 266, 376, 533, 643, 726, 788; samples 0, 121, 214, 380,
    // 710, 1338, 1668, 1834, 1927. A word of step k stands for its k samples' middle.
    const Case cases[] = {
        {0, 0.0},       {1, 1.0},       {120, 120.0},  {121, 121.25}, {182, 212.75}, {183, 214.5},
        {266, 381.0},   {376, 711.5},   {454, 1023.5}, {532, 1335.5}, {533, 1339.0}, {643, 1668.5},
        {726, 1834.25}, {787, 1925.75}, {788, 1927.0}, {908, 2047.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(geo::sampleOfWord(c.word), c.sample) << "word " << c.word;
        EXPECT_NEAR(geo::wordOfSample(c.sample), c.word, 1e-12) << "sample " << c.sample;
    }
}

TEST(ScanWords, FractionalWordsGoBackAndForthAndNeverStepBack) {
    double previous = -1e9;
    for (double word = -2.0; word <= 910.0; word += 0.125) {
        double sample = geo::sampleOfWord(word);
        EXPECT_GT(sample, previous) << word;
        EXPECT_NEAR(geo::wordOfSample(sample), word, 1e-9) << word;
        previous = sample;
    }
}

TEST(ScanWords, ScanAnglesAsPyorbitalsAvhrrGivesThem) {
    // pyorbital: angle = (sample / 1023.5 - 1) * -55.37 degrees, the first sample to the right.
    for (double sample : {0.0, 100.0, 1023.5, 1500.25, 2047.0}) {
        double expected = (sample / 1023.5 - 1.0) * -55.37 * kDegree;
        EXPECT_NEAR(geo::scanAngleOfSample(sample), expected, 1e-12);
        EXPECT_NEAR(geo::sampleOfScanAngle(expected), sample, 1e-9);
    }
    EXPECT_NEAR(geo::scanAngleOfSample(geo::sampleOfWord(0)), 55.37 * kDegree, 1e-12);
    EXPECT_NEAR(geo::scanAngleOfSample(geo::sampleOfWord(908)), -55.37 * kDegree, 1e-12);
}

} // namespace

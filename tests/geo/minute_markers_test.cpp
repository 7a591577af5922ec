// Minute markers in pictures made here, row by row: the space views at their level, a marker of
// two white lines (as tulma-synth sends it) or of four lines alternating black and white, noise
// on every word. Found at their first line however far into the minute the picture starts;
// nothing found in noise alone or in too short a picture; the clock's correction from them.
#include "geo/minute_markers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kWidth = 2080;
const std::vector<geo::SpaceColumns> kSpaces{{39, 47}, {1079, 47}};

enum class Marker { None, TwoWhite, FourAlternating };

struct Picture {
    int rows;
    int markerPhase; // the picture line (0..119) at which a marker starts
    Marker marker;
    double noise; // standard deviation, in words
    uint8_t spaceA;
    uint8_t spaceB;
};

std::vector<uint8_t> makePicture(const Picture& p, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, p.noise);
    std::uniform_int_distribution<int> scene(0, 255);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(p.rows) * kWidth);
    for (int row = 0; row < p.rows; ++row) {
        int intoMinute = ((row - p.markerPhase) % 120 + 120) % 120;
        for (int column = 0; column < kWidth; ++column) {
            bool inA = column >= 39 && column < 86;
            bool inB = column >= 1079 && column < 1126;
            double level = scene(random);
            if (inA || inB) {
                level = inA ? p.spaceA : p.spaceB;
                if (p.marker == Marker::TwoWhite && intoMinute < 2) level = level > 127 ? 0 : 255;
                if (p.marker == Marker::FourAlternating && intoMinute < 4)
                    level = intoMinute % 2 == 0 ? 0 : 255;
            }
            level += noise(random);
            pixels[static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(column)] =
                static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
        }
    }
    return pixels;
}

TEST(MinuteMarkers, FoundAtTheirFirstLineOrNotAtAll) {
    struct Case {
        Picture picture;
        bool found;
        int minutesSeenAtLeast;
    };
    const Case cases[] = {
        {{1800, 37, Marker::TwoWhite, 8.0, 10, 240}, true, 15},
        {{1800, 0, Marker::TwoWhite, 8.0, 10, 240}, true, 15},
        {{1800, 119, Marker::TwoWhite, 8.0, 10, 240}, true, 14},
        {{1800, 64, Marker::FourAlternating, 8.0, 10, 240}, true, 15},
        {{1800, 64, Marker::TwoWhite, 60.0, 10, 240}, true, 5}, // much noise: folded, still found
        {{300, 80, Marker::TwoWhite, 25.0, 128, 128}, true, 2}, // grey spaces, 2.5 minutes
        {{1800, 10, Marker::None, 8.0, 10, 240}, false, 0},
        {{1800, 10, Marker::None, 60.0, 10, 240}, false, 0},
        {{10, 3, Marker::TwoWhite, 8.0, 10, 240}, false, 0}, // five seconds
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels = makePicture(c.picture, seed++);
        auto markers = geo::findMinuteMarkers(pixels, kWidth, kSpaces);
        ASSERT_EQ(markers.has_value(), c.found)
            << "phase " << c.picture.markerPhase << " noise " << c.picture.noise;
        if (!markers) continue;
        EXPECT_EQ(markers->firstMarkerLine, c.picture.markerPhase);
        EXPECT_GE(markers->markersSeen, c.minutesSeenAtLeast);
        EXPECT_LE(markers->markersSeen, markers->minutes);
    }
}

TEST(MinuteMarkers, TheCorrectionPutsTheMarkerOnTheWholeMinute) {
    struct Case {
        int markerLine;
        double firstLineSeconds; // on the clock given
        double correction;
    };
    const Case cases[] = {
        {0, 600.0, 0.0},      // on the minute already
        {40, 600.0, -20.0},   // marker at 620 s: the clock is 20 s ahead
        {40, 555.0, 25.0},    // marker at 575 s: the clock is 25 s behind
        {10, 3600.25, -5.25}, // marker at 3605.25: the minute is 3600
        {119, 0.0, 0.5},      // marker at 59.5 s
    };
    for (const Case& c : cases) {
        geo::MinuteMarkers markers;
        markers.firstMarkerLine = c.markerLine;
        EXPECT_NEAR(geo::markerCorrectionSeconds(markers, c.firstLineSeconds), c.correction, 1e-9)
            << c.markerLine << " " << c.firstLineSeconds;
    }
}

} // namespace

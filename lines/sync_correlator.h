#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace lines {

// How well the stream around a position looks like Sync A: the correlation coefficient of the
// stream with the sync's words as the pixels would show them, -1 .. 1. Positions are where the
// sync starts, in pixels, and may be fractional: pixel i stands for the span [i, i + 1).

// The pattern of the sync's words over `length` pixels when the sync starts `offset` (0 .. 1)
// pixels before the first of them.
std::vector<double> syncTemplate(double wordWidth, double offset, int length);

// The sync of lines of a known period, made ready for sixteen places within a pixel.
struct SyncCorrelator {
    static constexpr int kSteps = 16; // places within a pixel

    struct Template {
        std::vector<int16_t> values; // less their mean, in parts of kOne
        double mean = 0;             // what rounding left of their mean
        double norm = 0;             // their length as a vector, less that mean
    };
    static constexpr double kOne = 1 << 14;

    double wordWidth = 0;                   // pixels per word
    int length = 0;                         // pixels compared
    std::array<Template, kSteps> templates; // the sync starting k / kSteps pixels before a pixel
};

SyncCorrelator makeSyncCorrelator(double linePeriod);

// The coefficient with the sync at `position` of `pixels` (rounded to a sixteenth of a pixel);
// -1 where the comparison does not fit in `pixels`.
double scoreAt(const SyncCorrelator& correlator, std::span<const uint8_t> pixels, double position);

// scoreAt() at the whole positions first, first + 1, ... (one for each of `scores`), which must
// all fit in `pixels`.
void scoreWholePositions(const SyncCorrelator& correlator, std::span<const uint8_t> pixels,
                         long first, std::span<double> scores);

// scoreAt() at centre + k / kSteps for k = -kSteps .. kSteps, in that order.
void scoreSixteenthsAround(const SyncCorrelator& correlator, std::span<const uint8_t> pixels,
                           long centre, std::span<double, 2 * SyncCorrelator::kSteps + 1> scores);

// How far the stream swings where the sync at `position` goes from black to white, in grey
// levels: the sync's pattern fitted to the stream there. 0 where it does not fit.
double swingAt(const SyncCorrelator& correlator, std::span<const uint8_t> pixels, double position);

// The coefficient at every whole position of `pixels` where the comparison fits.
std::vector<float> scoreEveryPosition(const SyncCorrelator& correlator,
                                      std::span<const uint8_t> pixels);
// The same into `scores`, which holds one place for each of those positions.
void scoreEveryPosition(const SyncCorrelator& correlator, std::span<const uint8_t> pixels,
                        std::span<float> scores);

} // namespace lines

#pragma once

#include <cstdint>
#include <span>
#include <vector>

// How well the stream around a position looks like Sync A: the correlation coefficient of the
// stream with the sync's words as the pixels would show them, -1 .. 1. Positions are where the
// sync starts, in pixels, and may be fractional: pixel i stands for the span [i, i + 1).
struct SyncCorrelator {
    std::span<const uint8_t> pixels;
    double wordWidth = 0;         // pixels per word
    int length = 0;               // pixels compared
    std::vector<double> sums;     // prefix sums of the pixels
    std::vector<double> squares;  // and of their squares
};

SyncCorrelator makeSyncCorrelator(std::span<const uint8_t> pixels, double linePeriod);

// The pattern of the sync's words over `length` pixels when the sync starts `offset` (0 .. 1)
// pixels before the first of them.
std::vector<double> syncTemplate(double wordWidth, double offset, int length);

// The coefficient at a whole position, for every position where the comparison fits.
std::vector<float> scoreEveryPosition(const SyncCorrelator& correlator);

// The coefficient at one position; -1 where the comparison does not fit in the stream.
double scoreAt(const SyncCorrelator& correlator, double position);

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The line period of a pixel stream: the lag, near 4800 pixels, at which the stream best
// matches itself, found to a fraction of a pixel. Nothing when the stream is too short to hold
// two lines of the longest period looked for.
struct PeriodSearch {
    double nominal = 4800.0;
    double lowest = 0.8;  // of the nominal period
    double highest = 1.25;
    long longestStretch = 120 * 4800; // pixels looked at, from the start
};

std::optional<double> findLinePeriod(const std::vector<uint8_t>& pixels, const PeriodSearch& search = {});

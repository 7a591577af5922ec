#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The line period of a pixel stream: the lag, near 4800 pixels, at which the stream best
// matches itself, found to a fraction of a pixel. Lags up to half the stream are tried; nothing
// when it holds fewer than two lines of the shortest period looked for, or when it does not
// match itself at any of them (a stream of one level).
struct PeriodSearch {
    double nominal = 4800.0;
    double lowest = 0.8;  // of the nominal period
    double highest = 1.25;
    long longestStretch = 120 * 4800; // pixels looked at, from the start
};

[[nodiscard]] std::optional<double> findLinePeriod(std::span<const uint8_t> pixels, const PeriodSearch& search = {});

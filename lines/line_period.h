#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "apt/apt_format.h"

namespace threads {
class ThreadTeam;
}

namespace lines {

// The line period of a pixel stream: the lag, near 4800 pixels, at which the stream best
// matches itself, found to a fraction of a pixel. Lags up to half the stream are tried; nothing
// when it holds fewer than two lines of the shortest period looked for, or when it does not
// match itself at any of them (a stream of one level).
struct PeriodSearch {
    double nominal = apt::kSamplesPerLine;
    double lowest = 0.8; // of the nominal period
    double highest = 1.25;
    long longestStretch = 120 * apt::kSamplesPerLine; // pixels looked at
};

std::optional<double> findLinePeriod(std::span<const uint8_t> pixels,
                                     const PeriodSearch& search = {});
// The same, the sums spread over the helpers' threads: the same period, bit for bit.
std::optional<double> findLinePeriod(std::span<const uint8_t> pixels, const PeriodSearch& search,
                                     threads::ThreadTeam& helpers);

// Where a stream that shows no line period near the nominal one repeats instead, for telling
// the user why: a recording at 48000 samples a second repeats every 24000 pixels. `strength` is
// the stream's correlation with itself at that lag, 0 .. 1; noise gives about 0.
struct Repeat {
    double period = 0;
    double strength = 0;
};

// Lags from a fifth to 25 times the nominal period, up to half the stream.
std::optional<Repeat> findRepeat(std::span<const uint8_t> pixels,
                                 double nominal = apt::kSamplesPerLine);

// The strength from which a repeat is the stream's own and not chance.
inline constexpr double kClearRepeat = 0.05;

} // namespace lines

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "apt/grey_picture.h"
#include "png/timing_report.h"

// The line finder as tulma-decode uses it: the engine's pixels are pushed in as they come; at
// the end come the straight lines (each cut at its sync and brought to the 2080 words of an
// APT line) and what was measured on the way. Everything else of tulma-decode sees only this.
enum class LinesFailure {
    None,
    TooShort, // fewer pixels than three lines of the shortest period looked for
    NoPeriod, // the stream does not repeat near the line period
    NoSync,   // too few lines show a sync that agrees with the others
};

struct FoundLines {
    LinesFailure failure = LinesFailure::None;
    GreyPicture words;  // the straight lines, 2080 words each
    LineTiming timing;
    long pixels = 0;    // pushed in all
    // Without lines: the period, in pixels, at which the stream clearly repeats, if it does.
    std::optional<double> repeat;
};

class LineFinding {
public:
    static constexpr long kShortestPeriod = 3840; // pixels: a line 0.8 times the nominal one

    void push(std::span<const uint8_t> pixels);
    [[nodiscard]] FoundLines finish();

private:
    std::vector<uint8_t> stream_;
};

#pragma once

#include <optional>
#include <span>

#include "lines/sync_correlator.h"
#include "lines/sync_search.h"

namespace lines {

// The noise of one line: how much the stream spreads over the quieter of the line's two spaces,
// which the satellite sends at one level each, against how far the sync swings from black to
// white.
struct LineNoise {
    double spaceVariance = 0; // grey levels squared
    double swing = 0;         // grey levels
    bool measured = false;    // the spaces and the sync lie in the stream
};

// The line whose sync starts at `syncPosition`.
LineNoise measureNoise(const SyncCorrelator& correlator, const PixelStretch& stream,
                       double syncPosition);

// The noise of the stream, as the spread of a space over the sync's swing (0 in a clean
// stream, near 0.56 at 0 dB), from the middle measures of lines near each other; nothing when
// none was measured.
std::optional<double> relativeNoise(std::span<const LineNoise> lines);

// The spread, in pixels, of the Gaussian that each word is smoothed with for a stream of that
// noise: none in a clean stream, more as the noise grows (matched on tulma-synth's recordings
// to give the picture closest to the truth), at most one word. Where the noise is not known,
// the most.
double wordSmoothing(std::optional<double> noise, double wordWidth);

} // namespace lines

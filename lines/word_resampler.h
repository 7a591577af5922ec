#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lines/stream_window.h"

namespace lines {

// How a line of the stream becomes `width` values. Each value weighs the stream over its share
// of the line (pixel i stands for the span [i, i + 1)): a pixel comes from two samples one
// sample apart, so the pixels that straddle the edge of a share mix it with its neighbour, and
// the weight lies on the share less half a pixel at either end, but never on less than one
// pixel. Where the stream is noisy that window is smoothed by a Gaussian as well, which weighs
// the neighbours' edges in.
struct WordKernel {
    static constexpr int kPhases = 64; // places within a pixel that a value's window may start at

    double step = 1;              // pixels per value
    double aperture = 1;          // pixels the window covers
    double smoothing = 0;         // spread of the Gaussian, in pixels
    double sharpening = 0;        // s above; 0 for none
    double reach = 0;             // pixels from a value's centre to the end of its weights
    int taps = 0;                 // pixels weighed for one value
    std::vector<int16_t> weights; // taps for each phase, in parts of kOne
    static constexpr int kShift = 14;
    static constexpr int kOne = 1 << kShift;
};

WordKernel makeWordKernel(double step, double smoothing = 0, double sharpening = 0);

// The pixels [from, to) that the line starting at `start`, with a value every `step` pixels,
// weighs for `width` values.
struct PixelSpan {
    long from = 0, to = 0;
};
PixelSpan pixelsWeighed(const WordKernel& kernel, double start, double step, int width);

// The values of that line; `stream` must hold pixelsWeighed(). The kernel's own step only
// shaped its window, so a line a little longer or shorter may use it.
void resampleLine(const WordKernel& kernel, const PixelStretch& stream, double start, double step,
                  std::span<uint8_t> values);

} // namespace lines

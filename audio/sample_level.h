#pragma once

#include <cstdint>
#include <span>

// The level of the 8-bit stream: the loudest sample of the whole signal lands on 1 or 255, so
// it just fits without clipping and silence stays at 128. No dither: the same signal always
// gives the same bytes.
struct EightBitLevel {
    float gain = 0.0f; // output steps per unit of the signal
};

// The largest magnitude in `samples` and `peak`; a NaN is passed over.
float peakOf(std::span<const float> samples, float peak);

EightBitLevel levelForPeak(float peak);

// Unsigned 8-bit samples about 128, rounded to the nearest step and held within 0..255.
void quantize(std::span<const float> samples, EightBitLevel level, uint8_t* into);

#include "audio/sample_level.h"

#include <cmath>

namespace {
constexpr float kCentre = 128.0f;
constexpr float kLargestStep = 127.0f; // 128 + 127 = 255 and 128 - 127 = 1: both sides alike
} // namespace

float peakOf(std::span<const float> samples, float peak) {
    for (float sample : samples) {
        float magnitude = std::fabs(sample);
        if (magnitude > peak) peak = magnitude;
    }
    return peak;
}

EightBitLevel levelForPeak(float peak) {
    // Digital silence (or a peak that is no number) stays at the centre, and so does a peak so
    // faint that its gain is no float (denormals among them).
    if (!(peak > 0.0f) || !std::isfinite(peak)) return {0.0f};
    const float gain = kLargestStep / peak;
    return {std::isfinite(gain) ? gain : 0.0f};
}

void quantize(std::span<const float> samples, EightBitLevel level, uint8_t* into) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float value = samples[i] * level.gain + (kCentre + 0.5f);
        // Written so that a NaN ends at 0 rather than in an undefined conversion.
        value = value >= 0.0f ? value : 0.0f;
        value = value <= 255.0f ? value : 255.0f;
        into[i] = static_cast<uint8_t>(value);
    }
}

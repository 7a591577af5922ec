#include "audio/band_noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace audio {

namespace {

constexpr double kBandTopHz = 4500.0;
constexpr double kNoiseFloorHz = 5000.0;

} // namespace

double bandOverNoiseDb(std::span<const float> mono, double rate) {
    if (!(rate > 2.0 * kNoiseFloorHz * 1.1) || !(rate < 1e6)) return 0.0;
    // The low-pass filter that splits the two bands: a Hann window's main lobe 4 / taps cycles a
    // sample wide, 400 Hz.
    const int halfTaps = static_cast<int>(std::lround(rate / 200.0));
    const std::size_t taps = static_cast<std::size_t>(2 * halfTaps + 1);
    if (mono.size() < 4 * taps) return 0.0;
    double mean = 0.0;
    for (float sample : mono) mean += sample;
    mean /= static_cast<double>(mono.size());
    // A Hann-windowed sinc whose -6 dB point lies between the two bands.
    const double cutoff = 0.5 * (kBandTopHz + kNoiseFloorHz) / rate;
    std::vector<double> kernel(taps);
    for (int k = -halfTaps; k <= halfTaps; ++k) {
        const double x = 2.0 * M_PI * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(x) / x;
        const double window = 0.5 + 0.5 * std::cos(M_PI * k / (halfTaps + 1));
        kernel[static_cast<std::size_t>(k + halfTaps)] = 2.0 * cutoff * sinc * window;
    }
    double low = 0.0, high = 0.0;
    for (std::size_t i = halfTaps; i + halfTaps < mono.size(); ++i) {
        double below = 0.0;
        for (std::size_t t = 0; t < taps; ++t) below += kernel[t] * (mono[i + t - halfTaps] - mean);
        const double above = (mono[i] - mean) - below;
        low += below * below;
        high += above * above;
    }
    if (high <= 0.0) return low > 0.0 ? 99.0 : 0.0;
    return std::min(99.0, 10.0 * std::log10(low / high));
}

} // namespace audio

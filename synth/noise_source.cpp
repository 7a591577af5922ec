#include "synth/noise_source.h"

#include <cmath>
#include <numbers>

namespace synth {

namespace {

// splitmix64: small, fast, and fully determined by its state.
uint64_t nextBits(NoiseSource& noise) {
    uint64_t z = (noise.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in (0, 1], so that its logarithm is finite.
double nextUniform(NoiseSource& noise) {
    return (static_cast<double>(nextBits(noise) >> 11) + 1.0) / 9007199254740992.0;
}

} // namespace

NoiseSource makeNoiseSource(uint64_t seed) { return {seed, 0, false}; }

double nextGaussian(NoiseSource& noise) {
    if (noise.hasSpare) {
        noise.hasSpare = false;
        return noise.spare;
    }
    double radius = std::sqrt(-2.0 * std::log(nextUniform(noise)));
    double angle = 2.0 * std::numbers::pi * nextUniform(noise);
    noise.spare = radius * std::sin(angle);
    noise.hasSpare = true;
    return radius * std::cos(angle);
}

} // namespace synth

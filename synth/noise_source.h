#pragma once

#include <cstdint>

namespace synth {

// Gaussian white noise from a seed: the same seed gives the same noise on every platform.
struct NoiseSource {
    uint64_t state = 0;
    double spare = 0;
    bool hasSpare = false;
};

NoiseSource makeNoiseSource(uint64_t seed);

// One value of zero mean and unit spread.
double nextGaussian(NoiseSource& noise);

} // namespace synth

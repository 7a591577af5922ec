#pragma once

#include <complex>
#include <cstddef>

namespace baseband {

// Multiplies samples[n] by exp(i (phase + step n)): a complex oscillator of `step` radians a
// sample, turned by a rotation each sample and set exactly from `phase` every kExactEvery
// samples, so that its float error does not grow. liquid-dsp's nco_crcf takes a sine and a
// cosine for every sample, which took a third of a decode at 250000 pairs a second.
void mix(std::complex<float>* samples, std::size_t count, double phase, double step);

inline constexpr std::size_t kExactEvery = 1024;

} // namespace baseband

#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace baseband {

// A FIR filter of real taps over complex samples, taken four floats at a time. Debian's
// liquid-dsp 1.5 is built with its portable dot product, a quarter as fast on these filters;
// this one gives the same sums in another order.
class FirKernel {
public:
    explicit FirKernel(std::span<const float> taps);

    std::size_t length() const { return length_; }
    // The sum of taps[i] * samples[i] over the taps.
    std::complex<float> apply(const std::complex<float>* samples) const;

private:
    std::size_t length_;
    std::vector<float> pairs_; // each tap twice, for I and for Q, padded with zeros to 8 floats
};

} // namespace baseband

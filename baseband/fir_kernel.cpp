#include "baseband/fir_kernel.h"

#include <cstring>

namespace baseband {

namespace {

typedef float Lanes __attribute__((vector_size(16)));

Lanes load(const float* from) {
    Lanes lanes;
    // Copying the bytes lets `from` lie at an address not aligned for a vector.
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

} // namespace

FirKernel::FirKernel(std::span<const float> taps) : length_(taps.size()) {
    // Rounds up to whole eights: 5 taps make 10 floats, stored as 16.
    pairs_.assign((2 * taps.size() + 7) / 8 * 8, 0.0f);
    for (std::size_t i = 0; i < taps.size(); ++i) pairs_[2 * i] = pairs_[2 * i + 1] = taps[i];
}

std::complex<float> FirKernel::apply(const std::complex<float>* samples) const {
    const auto* floats = reinterpret_cast<const float*>(samples);
    const std::size_t whole = 2 * length_ / 8 * 8;
    Lanes first = {0, 0, 0, 0}, second = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i < whole; i += 8) {
        first += load(floats + i) * load(pairs_.data() + i);
        second += load(floats + i + 4) * load(pairs_.data() + i + 4);
    }
    Lanes sum = first + second;
    float re = sum[0] + sum[2], im = sum[1] + sum[3];
    // The taps past the last whole eight: read no sample beyond the filter's length.
    for (; i < 2 * length_; i += 2) {
        re += floats[i] * pairs_[i];
        im += floats[i + 1] * pairs_[i + 1];
    }
    return {re, im};
}

} // namespace baseband

#include "decode/fine_pixels.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decode {

namespace {

constexpr float kCentre = 128.0f;

uint8_t pixelOf(float first, float second, float centre, float factor, bool invert) {
    const float a = first - centre, b = second - centre;
    float value = std::sqrt(a * a + b * b) * factor;
    value = value < 255.0f ? value : 255.0f;
    const auto whole = static_cast<uint8_t>(value);
    return invert ? static_cast<uint8_t>(255 - whole) : whole;
}

// Pixel k of `count` from samples k and k + 1 (`samples` holds count + 1).
void pixelsOf(const float* samples, std::size_t count, float centre, float factor, bool invert,
              uint8_t* into) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 middle = _mm_set1_ps(centre), scale = _mm_set1_ps(factor),
                 top = _mm_set1_ps(255.0f);
    const __m128i flip = _mm_set1_epi8(invert ? static_cast<char>(0xff) : 0);
    for (; k + 16 <= count; k += 16) {
        __m128i words[4];
        for (int part = 0; part < 4; ++part) {
            const float* at = samples + k + 4 * static_cast<std::size_t>(part);
            const __m128 a = _mm_sub_ps(_mm_loadu_ps(at), middle);
            const __m128 b = _mm_sub_ps(_mm_loadu_ps(at + 1), middle);
            const __m128 root = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)));
            words[part] = _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(root, scale), top));
        }
        const __m128i low = _mm_packs_epi32(words[0], words[1]);
        const __m128i high = _mm_packs_epi32(words[2], words[3]);
        const __m128i bytes = _mm_xor_si128(_mm_packus_epi16(low, high), flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + k), bytes);
    }
#endif
    for (; k < count; ++k) into[k] = pixelOf(samples[k], samples[k + 1], centre, factor, invert);
}

} // namespace

FinePixels::FinePixels(int scale, bool invert, long blockSamples)
    : factor_(static_cast<float>(scale / std::sqrt(2.0 * kCentre * kCentre))), invert_(invert),
      blockSamples_(blockSamples) {}

void FinePixels::append(std::span<const float> samples) {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
}

float FinePixels::blockCentre(int64_t block) {
    // The engine takes each block's mean off, rounded to a step; here the mean itself, of the
    // block's samples that are in.
    const int64_t from = std::max(block * blockSamples_, first_);
    const int64_t to =
        std::min((block + 1) * blockSamples_, first_ + static_cast<int64_t>(samples_.size()));
    const int64_t count = std::max<int64_t>(to - from, 0);
    if (block == centreBlock_ && count == centreSamples_) return centre_;
    centreBlock_ = block;
    centreSamples_ = count;
    if (count == 0) return centre_ = kCentre;
    double sum = 0;
    for (int64_t i = from; i < to; ++i) sum += samples_[static_cast<std::size_t>(i - first_)];
    return centre_ = static_cast<float>(sum / static_cast<double>(count));
}

std::span<const uint8_t> FinePixels::next(std::size_t count) {
    pixels_.resize(count);
    const auto held = static_cast<int64_t>(samples_.size());
    std::size_t done = 0;
    while (done < count) {
        const int64_t block = nextPixel_ / blockSamples_;
        const int64_t run = std::min<int64_t>((block + 1) * blockSamples_ - nextPixel_,
                                              static_cast<int64_t>(count - done));
        const float centre = blockCentre(block);
        // Pixel p pairs samples p - 1 and p: those that lie among the samples held are made
        // together, the first of the stream (with no sample before it) and any past the last
        // sample with the nearest sample standing in.
        const int64_t from = nextPixel_, to = nextPixel_ + run;
        const int64_t inFrom = std::max(from, first_ + 1), inTo = std::min(to, first_ + held);
        auto single = [&](int64_t p) {
            auto at = [&](int64_t i) {
                return held == 0 ? kCentre
                                 : samples_[static_cast<std::size_t>(
                                       std::clamp<int64_t>(i - first_, 0, held - 1))];
            };
            pixels_[done + static_cast<std::size_t>(p - from)] =
                pixelOf(at(p - 1), at(p), centre, factor_, invert_);
        };
        if (inFrom < inTo) {
            for (int64_t p = from; p < inFrom; ++p) single(p);
            pixelsOf(samples_.data() + (inFrom - 1 - first_),
                     static_cast<std::size_t>(inTo - inFrom), centre, factor_, invert_,
                     pixels_.data() + done + (inFrom - from));
            for (int64_t p = inTo; p < to; ++p) single(p);
        } else {
            for (int64_t p = from; p < to; ++p) single(p);
        }
        nextPixel_ = to;
        done += static_cast<std::size_t>(run);
    }
    // What is no longer needed: the samples before the next pixel's pair and its block's.
    const int64_t keepFrom = std::min(nextPixel_ - 1, (nextPixel_ / blockSamples_) * blockSamples_);
    if (keepFrom - first_ >= blockSamples_) {
        const auto drop = static_cast<std::ptrdiff_t>(keepFrom - first_);
        samples_.erase(samples_.begin(), samples_.begin() + drop);
        first_ += drop;
    }
    return pixels_;
}

} // namespace decode

#include "decode/fine_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <immintrin.h>

#include "audio/filter_kernel.h"

namespace decode {

namespace {

constexpr float kCentre = 128.0f;

// The dither: a share of a level in [0, 1) for each pixel by its place in the stream, from a
// fixed sequence, so that the same recording always gives the same pixels. The table runs on
// past its length by a piece, so that a piece read from any place is the sequence's.
constexpr std::size_t kDitherLength = 4096, kPiece = 16;
using DitherTable = std::array<float, kDitherLength + kPiece>;

const DitherTable& ditherTable() {
    static const DitherTable table = [] {
        DitherTable made{};
        uint32_t state = 0x9e3779b9u; // xorshift32
        for (std::size_t i = 0; i < kDitherLength; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            made[i] = static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
        }
        std::copy_n(made.begin(), kPiece, made.begin() + kDitherLength);
        return made;
    }();
    return table;
}

uint8_t pixelOf(float first, float second, float centre, float factor, bool invert, float dither) {
    const float a = first - centre, b = second - centre;
    float value = std::sqrt(a * a + b * b) * factor + dither;
    value = value < 255.0f ? value : 255.0f;
    const auto whole = static_cast<uint8_t>(value);
    return invert ? static_cast<uint8_t>(255 - whole) : whole;
}

std::size_t ditherPlace(int64_t pixel) { return static_cast<std::size_t>(pixel) % kDitherLength; }

} // namespace

// The plain processor's loop takes four pixels at a time with SSE2, AVX2's eight.
void finePixelsPlain(const float* samples, std::size_t count, float centre, float factor,
                     bool invert, int64_t firstPixel, uint8_t* into) {
    const float* dither = ditherTable().data();
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 middle = _mm_set1_ps(centre), scale = _mm_set1_ps(factor),
                 top = _mm_set1_ps(255.0f);
    const __m128i flip = _mm_set1_epi8(invert ? static_cast<char>(0xff) : 0);
    for (; k + kPiece <= count; k += kPiece) {
        const float* shares = dither + ditherPlace(firstPixel + static_cast<int64_t>(k));
        __m128i words[4];
        for (std::size_t part = 0; part < 4; ++part) {
            const float* at = samples + k + 4 * part;
            const __m128 a = _mm_sub_ps(_mm_loadu_ps(at), middle);
            const __m128 b = _mm_sub_ps(_mm_loadu_ps(at + 1), middle);
            const __m128 root = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)));
            const __m128 value =
                _mm_add_ps(_mm_mul_ps(root, scale), _mm_loadu_ps(shares + 4 * part));
            words[part] = _mm_cvttps_epi32(_mm_min_ps(value, top));
        }
        const __m128i low = _mm_packs_epi32(words[0], words[1]);
        const __m128i high = _mm_packs_epi32(words[2], words[3]);
        const __m128i bytes = _mm_xor_si128(_mm_packus_epi16(low, high), flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + k), bytes);
    }
#endif
    for (; k < count; ++k) {
        into[k] = pixelOf(samples[k], samples[k + 1], centre, factor, invert,
                          dither[ditherPlace(firstPixel + static_cast<int64_t>(k))]);
    }
}

__attribute__((target("avx2"))) void finePixelsAvx2(const float* samples, std::size_t count,
                                                    float centre, float factor, bool invert,
                                                    int64_t firstPixel, uint8_t* into) {
    const float* dither = ditherTable().data();
    const __m256 middle = _mm256_set1_ps(centre), scale = _mm256_set1_ps(factor),
                 top = _mm256_set1_ps(255.0f);
    const __m128i flip = _mm_set1_epi8(invert ? static_cast<char>(0xff) : 0);
    std::size_t k = 0;
    for (; k + kPiece <= count; k += kPiece) {
        const float* shares = dither + ditherPlace(firstPixel + static_cast<int64_t>(k));
        __m128i halves[4];
        for (std::size_t part = 0; part < 2; ++part) {
            const float* at = samples + k + 8 * part;
            const __m256 a = _mm256_sub_ps(_mm256_loadu_ps(at), middle);
            const __m256 b = _mm256_sub_ps(_mm256_loadu_ps(at + 1), middle);
            const __m256 root =
                _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b)));
            const __m256 value =
                _mm256_add_ps(_mm256_mul_ps(root, scale), _mm256_loadu_ps(shares + 8 * part));
            const __m256i words = _mm256_cvttps_epi32(_mm256_min_ps(value, top));
            halves[2 * part] = _mm256_castsi256_si128(words);
            halves[2 * part + 1] = _mm256_extracti128_si256(words, 1);
        }
        const __m128i low = _mm_packs_epi32(halves[0], halves[1]);
        const __m128i high = _mm_packs_epi32(halves[2], halves[3]);
        const __m128i bytes = _mm_xor_si128(_mm_packus_epi16(low, high), flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(into + k), bytes);
    }
    finePixelsPlain(samples + k, count - k, centre, factor, invert,
                    firstPixel + static_cast<int64_t>(k), into + k);
}

namespace {

void pixelsOf(const float* samples, std::size_t count, float centre, float factor, bool invert,
              int64_t firstPixel, uint8_t* into) {
    static const bool avx2 = audio::processorHasAvx2();
    if (avx2) return finePixelsAvx2(samples, count, centre, factor, invert, firstPixel, into);
    finePixelsPlain(samples, count, centre, factor, invert, firstPixel, into);
}

// The sum of `count` samples, in eight running sums at once (each of a few thousand samples of
// at most 255, well within a float's whole numbers) added up at the end.
double sumOf(const float* samples, std::size_t count) {
    std::size_t k = 0;
    double sum = 0;
#if defined(__SSE2__)
    __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
    for (; k + 8 <= count; k += 8) {
        low = _mm_add_ps(low, _mm_loadu_ps(samples + k));
        high = _mm_add_ps(high, _mm_loadu_ps(samples + k + 4));
    }
    alignas(16) float lanes[8];
    _mm_store_ps(lanes, low);
    _mm_store_ps(lanes + 4, high);
    for (float lane : lanes) sum += lane;
#endif
    for (; k < count; ++k) sum += samples[k];
    return sum;
}

} // namespace

FinePixels::FinePixels(int scale, bool invert, long blockSamples)
    : factor_(static_cast<float>(scale / std::sqrt(2.0 * kCentre * kCentre))), invert_(invert),
      blockSamples_(blockSamples) {}

void FinePixels::append(std::span<const float> samples) {
    std::copy(samples.begin(), samples.end(), room(samples.size()).begin());
    keep(samples.size());
}

std::span<float> FinePixels::room(std::size_t count) {
    if (end_ + count > buffer_.size()) {
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, (end_ - start_) * sizeof(float));
            end_ -= start_;
            start_ = 0;
        }
        if (end_ + count > buffer_.size())
            buffer_.resize(
                std::max(2 * (end_ + count), static_cast<std::size_t>(4 * blockSamples_)));
    }
    return {buffer_.data() + end_, count};
}

void FinePixels::keep(std::size_t kept) { end_ += kept; }

float FinePixels::blockCentre(int64_t block) {
    // The engine takes each block's mean off, rounded to a step; here the mean itself, of the
    // block's samples that are in.
    const int64_t from = std::max(block * blockSamples_, first_);
    const int64_t to = std::min((block + 1) * blockSamples_, first_ + held());
    const int64_t count = std::max<int64_t>(to - from, 0);
    if (block == centreBlock_ && count == centreSamples_) return centre_;
    centreBlock_ = block;
    centreSamples_ = count;
    if (count == 0) return centre_ = kCentre;
    return centre_ = static_cast<float>(
               sumOf(sampleData() + (from - first_), static_cast<std::size_t>(count)) /
               static_cast<double>(count));
}

std::span<const uint8_t> FinePixels::next(std::size_t count) {
    pixels_.resize(count);
    const int64_t held = this->held();
    const float* samples = sampleData();
    std::size_t done = 0;
    while (done < count) {
        const int64_t block = nextPixel_ / blockSamples_;
        const int64_t run = std::min<int64_t>((block + 1) * blockSamples_ - nextPixel_,
                                              static_cast<int64_t>(count - done));
        const float centre = blockCentre(block);
        // Pixel p pairs samples p - 1 and p: those whose samples are all held are made together,
        // the first of the stream (with no sample before it) and any past the last sample with
        // the nearest sample standing in.
        const int64_t from = nextPixel_, to = nextPixel_ + run;
        const int64_t inFrom = std::max(from, first_ + 1),
                      inTo = std::max(inFrom, std::min(to, first_ + held));
        const auto single = [&](int64_t p) {
            const auto at = [&](int64_t i) {
                return held == 0 ? kCentre
                                 : samples[static_cast<std::size_t>(
                                       std::clamp<int64_t>(i - first_, 0, held - 1))];
            };
            pixels_[done + static_cast<std::size_t>(p - from)] =
                pixelOf(at(p - 1), at(p), centre, factor_, invert_, ditherTable()[ditherPlace(p)]);
        };
        for (int64_t p = from; p < std::min(inFrom, to); ++p) single(p);
        if (inFrom < inTo) {
            pixelsOf(samples + (inFrom - 1 - first_), static_cast<std::size_t>(inTo - inFrom),
                     centre, factor_, invert_, inFrom, pixels_.data() + done + (inFrom - from));
        }
        for (int64_t p = std::max(inTo, inFrom); p < to; ++p) single(p);
        nextPixel_ = to;
        done += static_cast<std::size_t>(run);
    }
    // What is no longer needed: the samples before the next pixel's pair and its block's.
    int64_t keepFrom = std::min(nextPixel_ - 1, (nextPixel_ / blockSamples_) * blockSamples_);
    // The last sample stays, to stand in for those past it.
    keepFrom = std::min(keepFrom, first_ + this->held() - 1);
    if (keepFrom > first_) {
        start_ += static_cast<std::size_t>(keepFrom - first_);
        first_ = keepFrom;
    }
    return pixels_;
}

} // namespace decode

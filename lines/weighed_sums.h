#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Sums over runs of pixels that the line finder makes millions of: the pixels weighed by whole
// weights (the resampler's taps, the sync's pattern), and their sum and sum of squares.
// Compilers turn such short loops into vector code only now and then, so eight pixels at a
// time are summed with SSE2 where the machine has it; the rest, and other machines, take the
// plain loop, which gives the same sums.
namespace lines::weighed {

#if defined(__SSE2__)
inline __m128i eightPixels(const uint8_t* pixels) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)),
                             _mm_setzero_si128());
}

inline int32_t laneSum(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xb1));
    return _mm_cvtsi128_si32(v);
}
#endif

// The sum of pixels[k] * weights[k] for k < count; each sum must fit in 32 bits.
inline int32_t dot(const uint8_t* pixels, const int16_t* weights, int count) {
    int k = 0;
    int32_t sum = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        sums = _mm_add_epi32(
            sums, _mm_madd_epi16(eightPixels(pixels + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k))));
    }
    sum = laneSum(sums);
#endif
    for (; k < count; ++k) sum += weights[k] * pixels[k];
    return sum;
}

// The sum of a[k] * b[k] for k < count, in 64 bits however long the run; each product of two
// values must fit in 31 bits.
inline int64_t dot(const int16_t* a, const int16_t* b, long count) {
    constexpr long kBlock = 1 << 14; // products summed in 32 bits before they are set aside
    int64_t total = 0;
    long k = 0;
    while (k < count) {
        long end = std::min(count, k + kBlock);
        int32_t sum = 0;
#if defined(__SSE2__)
        __m128i sums = _mm_setzero_si128();
        for (; k + 8 <= end; k += 8) {
            sums = _mm_add_epi32(
                sums, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
        }
        sum = laneSum(sums);
#endif
        for (; k < end; ++k) sum += a[k] * b[k];
        total += sum;
    }
    return total;
}

struct Moments {
    int32_t sum = 0;
    int32_t squares = 0;
};

inline Moments moments(const uint8_t* pixels, int count) {
    int k = 0;
    Moments m;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128(), squares = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        __m128i p = eightPixels(pixels + k);
        sums = _mm_add_epi32(sums, _mm_madd_epi16(p, _mm_set1_epi16(1)));
        squares = _mm_add_epi32(squares, _mm_madd_epi16(p, p));
    }
    m = {laneSum(sums), laneSum(squares)};
#endif
    for (; k < count; ++k) {
        m.sum += pixels[k];
        m.squares += pixels[k] * pixels[k];
    }
    return m;
}

// Both at once: the weighed sum, and the sum and sum of squares of the pixels.
struct WeighedMoments {
    int32_t dot = 0;
    Moments moments;
};

inline WeighedMoments dotAndMoments(const uint8_t* pixels, const int16_t* weights, int count) {
    int k = 0;
    WeighedMoments m;
#if defined(__SSE2__)
    __m128i dots = _mm_setzero_si128(), sums = _mm_setzero_si128(), squares = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8) {
        __m128i p = eightPixels(pixels + k);
        dots = _mm_add_epi32(
            dots,
            _mm_madd_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k))));
        sums = _mm_add_epi32(sums, _mm_madd_epi16(p, _mm_set1_epi16(1)));
        squares = _mm_add_epi32(squares, _mm_madd_epi16(p, p));
    }
    m = {laneSum(dots), {laneSum(sums), laneSum(squares)}};
#endif
    for (; k < count; ++k) {
        m.dot += weights[k] * pixels[k];
        m.moments.sum += pixels[k];
        m.moments.squares += pixels[k] * pixels[k];
    }
    return m;
}

// The weighed sum at each of `positions` places one pixel apart: into[p] is
// dot(pixels + p, weights, count). Machines with AVX2 sum sixteen pixels at a time; the sums
// are the same whole numbers either way.
void dotsAlong(const uint8_t* pixels, const int16_t* weights, int count, int32_t* into,
               long positions);

// The two ways dotsAlong takes, each on its own so that the tests hold the one this machine does
// not choose to the same sums: the plain loop, which runs everywhere, and sixteen pixels at a
// time, which runs only where the machine has AVX2 and says false, doing nothing, elsewhere.
void plainDotsAlong(const uint8_t* pixels, const int16_t* weights, int count, int32_t* into,
                    long positions);
bool wideDotsAlong(const uint8_t* pixels, const int16_t* weights, int count, int32_t* into,
                   long positions);

} // namespace lines::weighed

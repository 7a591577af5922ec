#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Sums over runs of pixels that the line finder makes millions of: the pixels weighed by whole
// weights (the resampler's taps, the sync's pattern), and their sum and sum of squares.
// Compilers turn such short loops into vector code only now and then, so eight pixels at a
// time are summed with SSE2 where the machine has it; the rest, and other machines, take the
// plain loop, which gives the same sums.
namespace weighed {

#if defined(__SSE2__)
inline __m128i eightPixels(const uint8_t* pixels) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels)), _mm_setzero_si128());
}

inline int32_t total(__m128i v) {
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
        sums = _mm_add_epi32(sums, _mm_madd_epi16(eightPixels(pixels + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k))));
    }
    sum = total(sums);
#endif
    for (; k < count; ++k) sum += weights[k] * pixels[k];
    return sum;
}

struct Moments {
    int32_t sum = 0;
    int32_t squares = 0;
};

// The sum and the sum of squares of pixels[k] for k < count.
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
    m = {total(sums), total(squares)};
#endif
    for (; k < count; ++k) {
        m.sum += pixels[k];
        m.squares += pixels[k] * pixels[k];
    }
    return m;
}

} // namespace weighed

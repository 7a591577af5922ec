#include "lines/weighed_sums.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TULMA_WIDE_SUMS 1
#endif

namespace lines::weighed {

namespace {

#if defined(TULMA_WIDE_SUMS)
__attribute__((target("avx2"))) void avx2DotsAlong(const uint8_t* pixels, const int16_t* weights,
                                                   int count, int32_t* into, long positions) {
    for (long p = 0; p < positions; ++p) {
        const uint8_t* from = pixels + p;
        int k = 0;
        __m256i sums = _mm256_setzero_si256();
        for (; k + 16 <= count; k += 16) {
            __m256i sixteen =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
            sums = _mm256_add_epi32(
                sums,
                _mm256_madd_epi16(
                    sixteen, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k))));
        }
        __m128i half =
            _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        if (k + 8 <= count) {
            __m128i eight =
                _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + k)));
            half = _mm_add_epi32(
                half, _mm_madd_epi16(
                          eight, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k))));
            k += 8;
        }
        int32_t sum = laneSum(half);
        for (; k < count; ++k) sum += weights[k] * from[k];
        into[p] = sum;
    }
}

bool hasWideSums() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

void plainDotsAlong(const uint8_t* pixels, const int16_t* weights, int count, int32_t* into,
                    long positions) {
    for (long p = 0; p < positions; ++p) into[p] = dot(pixels + p, weights, count);
}

bool wideDotsAlong(const uint8_t* pixels, const int16_t* weights, int count, int32_t* into,
                   long positions) {
#if defined(TULMA_WIDE_SUMS)
    if (hasWideSums()) {
        avx2DotsAlong(pixels, weights, count, into, positions);
        return true;
    }
#endif
    (void)pixels, (void)weights, (void)count, (void)into, (void)positions;
    return false;
}

void dotsAlong(const uint8_t* pixels, const int16_t* weights, int count, int32_t* into,
               long positions) {
    if (!wideDotsAlong(pixels, weights, count, into, positions))
        plainDotsAlong(pixels, weights, count, into, positions);
}

} // namespace lines::weighed

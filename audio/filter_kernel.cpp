#include "audio/filter_kernel.h"

#include <immintrin.h>

namespace audio {

namespace {

// One plain loop; the wrappers below have the compiler make it for each processor. Inlined into
// each, so that the lanes become the vector registers that processor has.
[[gnu::always_inline]] inline std::size_t filterLoop(const FilterBankView& bank, const float* input,
                                                     std::size_t inputCount,
                                                     FilterPosition& position, float* output,
                                                     std::size_t room) {
    // The bank's figures in locals: the output's stores could otherwise be its fields.
    const std::size_t taps = bank.taps;
    const float* const coefficients = bank.coefficients;
    const uint64_t phases = bank.phases, denominator = bank.denominator, stepWhole = bank.stepWhole,
                   stepFraction = bank.stepFraction, roundingHalf = bank.roundingHalf;
    const unsigned phaseShift = bank.phaseShift;
    std::size_t start = position.start;
    uint64_t fraction = position.fraction;
    std::size_t given = 0;
    while (given < room) {
        uint64_t phase = (fraction + roundingHalf) >> phaseShift;
        std::size_t first = start;
        if (phase == phases) { // rounded up to the next input sample's first phase
            phase = 0;
            ++first;
        }
        if (first + taps > inputCount) break;
        const float* in = input + first;
        const float* c = coefficients + phase * taps;
        float lanes[kTapLanes] = {};
        for (std::size_t k = 0; k < taps; k += kTapLanes) {
            for (std::size_t l = 0; l < kTapLanes; ++l) lanes[l] += c[k + l] * in[k + l];
        }
        output[given++] = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
                          ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
        fraction += stepFraction;
        start += stepWhole;
        if (fraction >= denominator) {
            fraction -= denominator;
            ++start;
        }
    }
    position.start = start;
    position.fraction = fraction;
    return given;
}

// Where the next output's window starts and which phase it takes, and the position moved on
// past it: the plain loop's steps, one output at a time.
struct WindowOf {
    std::size_t first;
    uint64_t phase;
};

[[gnu::always_inline]] inline WindowOf nextWindow(const FilterBankView& bank, std::size_t& start,
                                                  uint64_t& fraction) {
    WindowOf window{start, (fraction + bank.roundingHalf) >> bank.phaseShift};
    if (window.phase == bank.phases) {
        window.phase = 0;
        ++window.first;
    }
    fraction += bank.stepFraction;
    start += bank.stepWhole;
    if (fraction >= bank.denominator) {
        fraction -= bank.denominator;
        ++start;
    }
    return window;
}

// Eight output samples at once, each in its own register of eight lanes (the plain loop's
// lanes, its additions in its order), then the eight sums made together: the lanes' halves
// added, then two rounds of pairwise sums, which add them as the plain loop does,
// ((l0 + l4) + (l1 + l5)) + ((l2 + l6) + (l3 + l7)). `Taps` the bank's taps, known when
// compiled for the filters of the common rates, or 0: the bank's own. The outputs the eights
// leave over, and a group whose last window runs past the input, go through the plain loop.
template <std::size_t Taps>
__attribute__((target("avx2"))) std::size_t
groupsOfEight(const FilterBankView& bank, const float* input, std::size_t inputCount,
              FilterPosition& position, float* output, std::size_t room) {
    constexpr std::size_t kGroup = 8;
    const std::size_t taps = Taps > 0 ? Taps : bank.taps;
    std::size_t given = 0;
    while (given + kGroup <= room) {
        std::size_t start = position.start;
        uint64_t fraction = position.fraction;
        const float* in[kGroup];
        const float* c[kGroup];
        std::size_t last = 0;
        for (std::size_t j = 0; j < kGroup; ++j) {
            const WindowOf window = nextWindow(bank, start, fraction);
            in[j] = input + window.first;
            c[j] = bank.coefficients + window.phase * taps;
            last = window.first;
        }
        if (last + taps > inputCount) break;
        __m256 sums[kGroup];
        for (std::size_t j = 0; j < kGroup; ++j) sums[j] = _mm256_setzero_ps();
        for (std::size_t k = 0; k < taps; k += kTapLanes) {
            for (std::size_t j = 0; j < kGroup; ++j) {
                sums[j] = _mm256_add_ps(
                    sums[j], _mm256_mul_ps(_mm256_loadu_ps(c[j] + k), _mm256_loadu_ps(in[j] + k)));
            }
        }
        __m128 halves[kGroup];
        for (std::size_t j = 0; j < kGroup; ++j) {
            halves[j] =
                _mm_add_ps(_mm256_castps256_ps128(sums[j]), _mm256_extractf128_ps(sums[j], 1));
        }
        const __m128 first4 =
            _mm_hadd_ps(_mm_hadd_ps(halves[0], halves[1]), _mm_hadd_ps(halves[2], halves[3]));
        const __m128 next4 =
            _mm_hadd_ps(_mm_hadd_ps(halves[4], halves[5]), _mm_hadd_ps(halves[6], halves[7]));
        _mm_storeu_ps(output + given, first4);
        _mm_storeu_ps(output + given + 4, next4);
        given += kGroup;
        position.start = start;
        position.fraction = fraction;
    }
    return given;
}

} // namespace

std::size_t filterSamplesPlain(const FilterBankView& bank, const float* input,
                               std::size_t inputCount, FilterPosition& position, float* output,
                               std::size_t room) {
    return filterLoop(bank, input, inputCount, position, output, room);
}

__attribute__((target("avx2"))) std::size_t
filterSamplesAvx2(const FilterBankView& bank, const float* input, std::size_t inputCount,
                  FilterPosition& position, float* output, std::size_t room) {
    std::size_t given = 0;
    switch (bank.taps) { // 8000 and 11025 Hz; 22050; 44100; 48000
    case 24: given = groupsOfEight<24>(bank, input, inputCount, position, output, room); break;
    case 48: given = groupsOfEight<48>(bank, input, inputCount, position, output, room); break;
    case 80: given = groupsOfEight<80>(bank, input, inputCount, position, output, room); break;
    case 88: given = groupsOfEight<88>(bank, input, inputCount, position, output, room); break;
    default: given = groupsOfEight<0>(bank, input, inputCount, position, output, room); break;
    }
    return given + filterLoop(bank, input, inputCount, position, output + given, room - given);
}

bool processorHasAvx2() { return __builtin_cpu_supports("avx2"); }

std::size_t filterSamples(const FilterBankView& bank, const float* input, std::size_t inputCount,
                          FilterPosition& position, float* output, std::size_t room) {
    static const bool avx2 = processorHasAvx2();
    return avx2 ? filterSamplesAvx2(bank, input, inputCount, position, output, room)
                : filterSamplesPlain(bank, input, inputCount, position, output, room);
}

} // namespace audio

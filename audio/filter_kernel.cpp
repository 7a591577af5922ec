#include "audio/filter_kernel.h"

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

} // namespace

std::size_t filterSamplesPlain(const FilterBankView& bank, const float* input,
                               std::size_t inputCount, FilterPosition& position, float* output,
                               std::size_t room) {
    return filterLoop(bank, input, inputCount, position, output, room);
}

__attribute__((target("avx2"))) std::size_t
filterSamplesAvx2(const FilterBankView& bank, const float* input, std::size_t inputCount,
                  FilterPosition& position, float* output, std::size_t room) {
    return filterLoop(bank, input, inputCount, position, output, room);
}

bool processorHasAvx2() { return __builtin_cpu_supports("avx2"); }

std::size_t filterSamples(const FilterBankView& bank, const float* input, std::size_t inputCount,
                          FilterPosition& position, float* output, std::size_t room) {
    static const bool avx2 = processorHasAvx2();
    return avx2 ? filterSamplesAvx2(bank, input, inputCount, position, output, room)
                : filterSamplesPlain(bank, input, inputCount, position, output, room);
}

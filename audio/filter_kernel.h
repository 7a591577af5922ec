#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

// The inner loop of the resampler: one windowed-sinc phase per output sample, taken from a
// bank of `phases` phases of `taps` coefficients each (taps a multiple of kTapLanes).
//
// Each output sample's sum runs in kTapLanes lanes, tap k into lane k % kTapLanes, and the
// lanes are added in one fixed order at the end. Every processor's variant does exactly these
// float operations, so all of them give the same bits: the same recording gives the same bytes
// on every machine.
struct FilterBankView {
    const float* coefficients = nullptr; // phases x taps
    std::size_t taps = 0;
    uint32_t phases = 0;
    // The output step in input samples: stepWhole + stepFraction / denominator; the phase of a
    // fraction is (fraction + roundingHalf) >> phaseShift, phases * 2^phaseShift = denominator.
    uint64_t denominator = 1;
    uint64_t stepWhole = 0;
    uint64_t stepFraction = 0;
    unsigned phaseShift = 0;
    uint64_t roundingHalf = 0;
};

// Where the next output sample's window starts in the input, and how far past that sample its
// instant lies (in 1/denominator of a sample, before the window's own offset).
struct FilterPosition {
    std::size_t start = 0;
    uint64_t fraction = 0;
};

inline constexpr std::size_t kTapLanes = 8;

// Output samples while their window lies within input[0, inputCount) and there is room: the
// count written; `position` moves on past them.
std::size_t filterSamples(const FilterBankView& bank, const float* input, std::size_t inputCount,
                          FilterPosition& position, float* output, std::size_t room);

// The same loop compiled for the plain processor and for AVX2, for the tests that hold each
// variant to the plain one. filterSamples picks the best the processor has.
std::size_t filterSamplesPlain(const FilterBankView& bank, const float* input,
                               std::size_t inputCount, FilterPosition& position, float* output,
                               std::size_t room);
std::size_t filterSamplesAvx2(const FilterBankView& bank, const float* input,
                              std::size_t inputCount, FilterPosition& position, float* output,
                              std::size_t room);
bool processorHasAvx2();

} // namespace audio

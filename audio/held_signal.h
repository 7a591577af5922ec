#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/audio_error.h"
#include "audio/byte_spool.h"
#include "result/result.h"

// The resampled signal as the quantiser takes it, kept from the measuring pass so that the
// recording is resampled once. A recording of 16 bits or fewer is held in 16 bits (the signal
// times `scale`, which keeps the loudest sample the filter can give within them): half the room
// of floats, and far finer than the 8 bits it becomes. Any other is held as floats, which no
// level can overflow.
class HeldSignal {
public:
    // `scale` 0: floats. `expectedSamples` sets the room kept in memory at the start.
    HeldSignal(float scale, std::size_t memoryLimit, int64_t expectedSamples);

    bool sixteenBits() const { return scale_ > 0.0f; }
    float scale() const { return scale_; }

    // Samples in the form held.
    tulma::Result<void, AudioError> append(std::span<const int16_t> samples);
    tulma::Result<void, AudioError> append(std::span<const float> samples);
    // The next samples from `position` (in samples) into `into`, as many as it holds; an empty
    // span at the end.
    tulma::Result<std::span<const int16_t>, AudioError> read(int64_t& position,
                                                             std::vector<int16_t>& into) const;
    tulma::Result<std::span<const float>, AudioError> read(int64_t& position,
                                                           std::vector<float>& into) const;

    bool inMemory() const { return spilled_ == nullptr; }
    // Takes `bytes` (samples in the form held, within the memory limit) as what it holds;
    // false, and nothing taken, when it holds any already.
    bool adopt(std::vector<uint8_t>& bytes);

private:
    tulma::Result<void, AudioError> appendBytes(const uint8_t* from, std::size_t size);
    template <typename Sample>
    tulma::Result<std::span<const Sample>, AudioError> readBack(int64_t& position,
                                                                std::vector<Sample>& into) const;

    float scale_;
    std::size_t memoryLimit_;
    std::vector<uint8_t> memory_;
    std::unique_ptr<ByteSpool> spilled_; // once memory_ would pass its limit
};

// The 16-bit form of samples (finite ones: from a recording of 16 bits or fewer): each times
// `scale`, rounded to the nearest (a half up), within +-32767.
void toSixteenBits(std::span<const float> samples, float scale, int16_t* into);
// Its loop for the plain processor and for AVX2 (the same operations, so the same samples), for
// the tests that hold one to the other; toSixteenBits picks the best the processor has.
void toSixteenBitsPlain(std::span<const float> samples, float scale, int16_t* into);
void toSixteenBitsAvx2(std::span<const float> samples, float scale, int16_t* into);

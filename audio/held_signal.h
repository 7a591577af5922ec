#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "audio/audio_error.h"
#include "audio/byte_spool.h"
#include "result/result.h"

namespace audio {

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
    // Room in memory for `samples` 16-bit samples, its bytes not yet set, for the caller to
    // write (from threads of its own, each its part) and then keep(): empty, and nothing made,
    // when it holds floats or any samples already, or they would pass the memory limit.
    std::span<int16_t> sixteenBitRoom(std::size_t samples);
    // The first `samples` of that room as what it holds (0: none, and no room).
    void keep(std::size_t samples);

private:
    tulma::Result<void, AudioError> appendBytes(const uint8_t* from, std::size_t size);
    template <typename Sample>
    tulma::Result<std::span<const Sample>, AudioError> readBack(int64_t& position,
                                                                std::vector<Sample>& into) const;

    // Elements left unset when a resize makes them: the room is written once, by the measuring
    // pass's threads, rather than cleared first in one.
    template <typename T>
    struct Unset : std::allocator<T> {
        template <typename Other>
        struct rebind {
            using other = Unset<Other>;
        };
        Unset() = default;
        template <typename Other>
        Unset(const Unset<Other>&) noexcept {}
        template <typename Other, typename... Given>
        void construct(Other* at, Given&&... given) {
            if constexpr (sizeof...(Given) == 0) {
                ::new (static_cast<void*>(at)) Other;
            } else {
                ::new (static_cast<void*>(at)) Other(std::forward<Given>(given)...);
            }
        }
    };

    float scale_;
    std::size_t memoryLimit_;
    std::vector<uint8_t, Unset<uint8_t>> memory_;
    std::unique_ptr<ByteSpool> spilled_; // once memory_ would pass its limit
};

// The 16-bit form of samples (finite ones: from a recording of 16 bits or fewer): each times
// `scale`, rounded to the nearest (a half up), within +-32767.
void toSixteenBits(std::span<const float> samples, float scale, int16_t* into);
// Its loop for the plain processor and for AVX2 (the same operations, so the same samples), for
// the tests that hold one to the other; toSixteenBits picks the best the processor has.
void toSixteenBitsPlain(std::span<const float> samples, float scale, int16_t* into);
void toSixteenBitsAvx2(std::span<const float> samples, float scale, int16_t* into);

} // namespace audio

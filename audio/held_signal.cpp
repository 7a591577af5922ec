/*
 * Turns float samples into 16-bit ones and holds a signal as raw bytes, to be read back in pieces.
 * Samples come in through append, or are written straight into sixteenBitRoom and settled by keep;
 * read copies them out from a position that the caller holds. The signal stays in memory until an
 * append would pass the limit; then what is held moves to a ByteSpool and later samples follow it
 * there. The sample type is not checked on either side, so callers go by sixteenBits().
 */
#include "audio/held_signal.h"

#include "audio/filter_kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace audio {

namespace {
[[gnu::always_inline]] inline void sixteenBitLoop(std::span<const float> samples, float scale,
                                                  int16_t* into) {
    // Moved above 0, so that truncation rounds (a half up); min and max rather than branches:
    // one loop that the compiler makes into vector operations.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // With `scale` 1, 0.5 becomes 32769.0 and so 1, while -0.5 becomes 32768.0 and so 0. The
        // bounds 1 and 65535 come out as -32767 and 32767.
        const float value = std::min(std::max(samples[i] * scale + 32768.5f, 1.0f), 65535.0f);
        into[i] = static_cast<int16_t>(static_cast<int32_t>(value) - 32768);
    }
}
} // namespace

void toSixteenBitsPlain(std::span<const float> samples, float scale, int16_t* into) {
    sixteenBitLoop(samples, scale, into);
}

__attribute__((target("avx2"))) void toSixteenBitsAvx2(std::span<const float> samples, float scale,
                                                       int16_t* into) {
    sixteenBitLoop(samples, scale, into);
}

void toSixteenBits(std::span<const float> samples, float scale, int16_t* into) {
    // The processor is asked once, at the first call.
    static const bool avx2 = processorHasAvx2();
    avx2 ? toSixteenBitsAvx2(samples, scale, into) : toSixteenBitsPlain(samples, scale, into);
}

HeldSignal::HeldSignal(float scale, std::size_t memoryLimit, int64_t expectedSamples)
    : scale_(scale), memoryLimit_(memoryLimit) {
    // Worked out in double, so that a huge expected count cannot overflow; the limit is applied
    // before the cast back. A negative count reserves nothing.
    const double expected = static_cast<double>(std::max<int64_t>(expectedSamples, 0)) *
                            static_cast<double>(sixteenBits() ? sizeof(int16_t) : sizeof(float));
    // Grown a piece at a time, the room would be copied over and over.
    memory_.reserve(
        static_cast<std::size_t>(std::min(expected, static_cast<double>(memoryLimit_))));
}

tulma::Result<void, AudioError> HeldSignal::appendBytes(const uint8_t* from, std::size_t size) {
    std::string reason;
    // Exactly reaching the limit still stays in memory: with a limit of 100 and 96 held, 4 bytes
    // more fit, 6 start the spool.
    if (!spilled_ && memory_.size() + size > memoryLimit_) {
        spilled_ = std::make_unique<ByteSpool>(0);
        if (!spilled_->append(memory_.data(), memory_.size(), reason)) {
            return tulma::fail(
                AudioError{AudioErrorKind::TemporaryFile,
                           "cannot hold the resampled signal in a temporary file: " + reason});
        }
        // clear() would keep the capacity; the swap with an empty vector gives the memory back.
        decltype(memory_)().swap(memory_);
    }
    if (!spilled_) {
        memory_.insert(memory_.end(), from, from + size);
        return {};
    }
    if (!spilled_->append(from, size, reason)) {
        return tulma::fail(
            AudioError{AudioErrorKind::TemporaryFile,
                       "cannot hold the resampled signal in a temporary file: " + reason});
    }
    return {};
}

std::span<int16_t> HeldSignal::sixteenBitRoom(std::size_t samples) {
    const std::size_t bytes = samples * sizeof(int16_t);
    if (!sixteenBits() || spilled_ || !memory_.empty() || bytes > memoryLimit_) return {};
    // The span points into memory_, so no append may come before keep(): it could move the buffer,
    // and would land after the whole room rather than after the samples written.
    memory_.resize(bytes);
    return {reinterpret_cast<int16_t*>(memory_.data()), samples};
}

void HeldSignal::keep(std::size_t samples) {
    // The minimum lets this only shrink, so that a call without a room cannot add unset bytes. Of
    // a room for 1000 samples with 990 kept, 1980 bytes stay.
    memory_.resize(std::min(memory_.size(), samples * sizeof(int16_t)));
}

tulma::Result<void, AudioError> HeldSignal::append(std::span<const int16_t> samples) {
    return appendBytes(reinterpret_cast<const uint8_t*>(samples.data()), samples.size_bytes());
}

tulma::Result<void, AudioError> HeldSignal::append(std::span<const float> samples) {
    return appendBytes(reinterpret_cast<const uint8_t*>(samples.data()), samples.size_bytes());
}

// The size of `into`, not its capacity, sets how much is read, and the returned span points into
// it, so it holds only until `into` is next changed.
template <typename Sample>
tulma::Result<std::span<const Sample>, AudioError>
HeldSignal::readBack(int64_t& position, std::vector<Sample>& into) const {
    const int64_t offset = position * static_cast<int64_t>(sizeof(Sample));
    const std::size_t room = into.size() * sizeof(Sample);
    int64_t bytes;
    if (spilled_) {
        bytes = spilled_->readAt(offset, reinterpret_cast<uint8_t*>(into.data()), room);
        if (bytes < 0) {
            return tulma::fail(AudioError{AudioErrorKind::ReadFailed,
                                          std::string("cannot read the held signal back: ") +
                                              std::strerror(errno)});
        }
    } else {
        const int64_t held = static_cast<int64_t>(memory_.size());
        // With 100 bytes held and room for 16, offset 96 gives 4 bytes; from offset 100 on the
        // result is 0, which becomes the empty span at the end.
        bytes = std::clamp<int64_t>(held - offset, 0, static_cast<int64_t>(room));
        if (bytes > 0)
            std::memcpy(into.data(), memory_.data() + offset, static_cast<std::size_t>(bytes));
    }
    // Only whole samples count, so `position` always stays on a sample boundary.
    const std::size_t count = static_cast<std::size_t>(bytes) / sizeof(Sample);
    position += static_cast<int64_t>(count);
    return std::span<const Sample>(into.data(), count);
}

tulma::Result<std::span<const int16_t>, AudioError>
HeldSignal::read(int64_t& position, std::vector<int16_t>& into) const {
    return readBack(position, into);
}

tulma::Result<std::span<const float>, AudioError> HeldSignal::read(int64_t& position,
                                                                   std::vector<float>& into) const {
    return readBack(position, into);
}

} // namespace audio

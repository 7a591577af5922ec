/*
 * Hands the source's bytes on to the block loop, telling samples from header and .VOC block heads,
 * and fills up a sample block that the end cuts short.
 */
#include "decode/engine_input.h"

#include <cstring>

namespace decode {

EngineInput::EngineInput(ByteSource& source, FileKind kind, std::size_t headerLength,
                         uint8_t midLevel)
    : source_(source), kind_(kind), headerLength_(headerLength), midLevel_(midLevel) {}

ByteStream::ReadResult EngineInput::read(uint8_t* into, std::size_t size) {
    if (ended_) return {};
    // Settled before the turn flips below, which is already about the next read.
    const bool samples = position_ >= static_cast<int64_t>(headerLength_) &&
                         (kind_ != FileKind::Voc || !nextIsBlockHead_);
    if (position_ >= static_cast<int64_t>(headerLength_) && kind_ == FileKind::Voc)
        nextIsBlockHead_ = !nextIsBlockHead_;
    ReadResult result = source_.readSome(into, size);
    position_ += static_cast<int64_t>(result.count);
    if (samples) samples_ += static_cast<int64_t>(result.count);
    if (bytesGiven_) bytesGiven_->store(position_, std::memory_order_relaxed);
    if (result.failed || result.count == size) return result;
    ended_ = true;
    // With 100 samples left for a block of 256, 156 mid-level ones are added, but samples_ grows
    // by 100 only.
    if (!samples || result.count == 0) return result;
    std::memset(into + result.count, midLevel_, size - result.count);
    if (completed_) completed_(result.count, size);
    result.count = size;
    return result;
}

} // namespace decode

#include "demod/held_pixels.h"

#include <algorithm>
#include <cstring>

bool HeldPixels::push(const uint8_t* bytes, std::size_t count) {
    if (spillRead_ == spillWrite_) {
        // Nothing newer stands in the spill, so these may join the memory behind what it holds.
        if (memory_.empty()) memory_.resize(memoryBytes_);
        if (end_ + count > memory_.size() && start_ > 0) {
            std::memmove(memory_.data(), memory_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (end_ + count <= memory_.size()) {
            std::memcpy(memory_.data() + end_, bytes, count);
            end_ += count;
            return true;
        }
    }
    if (!spill_ && openSpill_) spill_ = openSpill_();
    if (!spill_) return false;
    spill_->seek(spillWrite_);
    if (spill_->write(bytes, count) != count) return false;
    spillWrite_ += static_cast<int64_t>(count);
    return true;
}

std::optional<std::span<const uint8_t>> HeldPixels::oldest() {
    if (start_ == end_ && spillRead_ < spillWrite_) {
        const auto wanted = static_cast<std::size_t>(
            std::min<int64_t>(spillWrite_ - spillRead_, static_cast<int64_t>(memory_.size())));
        spill_->seek(spillRead_);
        ByteStream::ReadResult read = spill_->read(memory_.data(), wanted);
        if (read.failed || read.count != wanted) return std::nullopt;
        start_ = 0;
        end_ = wanted;
        spillRead_ += static_cast<int64_t>(wanted);
        if (spillRead_ == spillWrite_)
            spillRead_ = spillWrite_ = 0; // the spill starts again from its top
    }
    return std::span<const uint8_t>(memory_.data() + start_, end_ - start_);
}

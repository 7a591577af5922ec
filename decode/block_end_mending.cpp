#include "decode/block_end_mending.h"

namespace decode {

void BlockEndMending::push(std::span<const uint8_t> pixels, const Onward& onward) {
    if (blockPixels_ <= 0) {
        if (!pixels.empty()) onward(pixels);
        return;
    }
    if (nextEnd_ == 0) nextEnd_ = blockPixels_;
    held_.insert(held_.end(), pixels.begin(), pixels.end());
    const int64_t end = handedOn_ + static_cast<int64_t>(held_.size());
    // Block `end` begins at pixel `at`: pixels at - 1 and at are mended from at - 2 and at + 1.
    for (; nextEnd_ + 1 < end; nextEnd_ += blockPixels_) {
        uint8_t* p = held_.data() + (nextEnd_ - handedOn_);
        const int before = p[-2], after = p[1];
        p[-1] = static_cast<uint8_t>((2 * before + after + 1) / 3);
        p[0] = static_cast<uint8_t>((before + 2 * after + 1) / 3);
    }
    if (held_.size() <= kHeld) return;
    const std::size_t ready = held_.size() - kHeld;
    onward(std::span<const uint8_t>(held_.data(), ready));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(ready));
    handedOn_ += static_cast<int64_t>(ready);
}

void BlockEndMending::finish(const Onward& onward) {
    if (!held_.empty()) onward(held_);
    handedOn_ += static_cast<int64_t>(held_.size());
    held_.clear();
}

} // namespace decode

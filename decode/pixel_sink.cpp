#include "decode/pixel_sink.h"

#include <algorithm>
#include <cmath>

namespace decode {

void PixelSink::lastBlockFrom(int64_t firstPixel, double share) {
    lastBlockStart_ = firstPixel;
    share_ = std::clamp(share, 0.0, 1.0);
}

bool PixelSink::handOn(std::span<const uint8_t> pixels) {
    if (pixels.empty()) return true;
    if (!forward_(pixels)) {
        failed_ = true;
        return false;
    }
    handedOn_ += static_cast<int64_t>(pixels.size());
    return true;
}

std::size_t PixelSink::write(const uint8_t* from, std::size_t size) {
    if (failed_) return 0;
    std::span<const uint8_t> pixels(from, size);
    if (lastBlockStart_) {
        // Pixels before the last block come first; those of the last block wait for the end.
        std::size_t before = static_cast<std::size_t>(
            std::clamp<int64_t>(*lastBlockStart_ - received_, 0, static_cast<int64_t>(size)));
        if (!handOn(pixels.first(before))) return 0;
        lastBlock_.insert(lastBlock_.end(), pixels.begin() + static_cast<std::ptrdiff_t>(before),
                          pixels.end());
    } else if (!handOn(pixels)) {
        return 0;
    }
    received_ += static_cast<int64_t>(size);
    return size;
}

bool PixelSink::finish() {
    if (failed_) return false;
    auto kept =
        static_cast<std::size_t>(std::llround(static_cast<double>(lastBlock_.size()) * share_));
    bool ok = handOn(std::span<const uint8_t>(lastBlock_).first(kept));
    lastBlock_.clear();
    return ok;
}

} // namespace decode

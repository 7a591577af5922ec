#include "lines/stream_window.h"

#include <algorithm>

namespace lines {

void StreamWindow::append(std::span<const uint8_t> pixels) {
    if (pixels.empty()) return;
    if (!started_) {
        firstPixel_ = pixels.front();
        started_ = true;
    }
    // Move the live pixels down once the dead ones are the larger part, so that each pixel is
    // moved a bounded number of times, and not before they fill a stretch of some size, so that
    // the few lines held while the syncs are followed are moved seldom.
    constexpr std::size_t kLeastDead = std::size_t{1} << 20;
    if (dead_ >= kLeastDead && dead_ >= bytes_.size() - dead_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<long>(dead_));
        dead_ = 0;
    }
    bytes_.insert(bytes_.end(), pixels.begin(), pixels.end());
}

void StreamWindow::dropBefore(long position) {
    if (position <= first_) return;
    long drop = std::min(position - first_, held());
    dead_ += static_cast<std::size_t>(drop);
    first_ += drop;
}

std::span<const uint8_t> StreamWindow::view(long from, long count) const {
    return {bytes_.data() + dead_ + static_cast<std::size_t>(from - first_),
            static_cast<std::size_t>(count)};
}

uint8_t StreamWindow::at(long position, long streamEnd) const {
    if (position < 0 || held() == 0) return firstPixel_;
    if (position >= streamEnd) position = streamEnd - 1;
    return bytes_[dead_ + static_cast<std::size_t>(position - first_)];
}

PixelStretch StreamWindow::stretch(long from, long to, long streamEnd,
                                   std::vector<uint8_t>& padded) const {
    if (from >= std::max(0L, first_) && to <= std::min(streamEnd, end()))
        return {view(from, to - from), from};
    copy(from, to - from, streamEnd, padded);
    return {padded, from};
}

void StreamWindow::copy(long from, long count, long streamEnd, std::vector<uint8_t>& into) const {
    into.resize(static_cast<std::size_t>(count));
    long inside = std::max(from, 0L), insideEnd = std::min(from + count, streamEnd);
    if (inside >= insideEnd) {
        for (long i = 0; i < count; ++i)
            into[static_cast<std::size_t>(i)] = at(from + i, streamEnd);
        return;
    }
    std::fill(into.begin(), into.begin() + (inside - from), at(-1, streamEnd));
    std::span<const uint8_t> middle = view(inside, insideEnd - inside);
    std::copy(middle.begin(), middle.end(), into.begin() + (inside - from));
    std::fill(into.begin() + (insideEnd - from), into.end(), at(streamEnd - 1, streamEnd));
}

} // namespace lines

#include "lines/line_cutter.h"

#include <algorithm>

namespace lines {

LineCutter::LineCutter(int width, int values) : width_(width), values_(values) {
    if (values_ != width_) kernel_ = makeWordKernel(static_cast<double>(width_) / values_);
}

std::size_t LineCutter::room() const {
    // Enough for a line and the pixels its edges weigh, so that memory stays at about a line.
    return static_cast<std::size_t>(width_) + 4096;
}

const std::vector<uint8_t>* LineCutter::next(bool finishing) {
    long start = lines_ * static_cast<long>(width_);
    long end = window_.end();
    if (start + width_ > end) return nullptr;
    if (values_ == width_) {
        std::span<const uint8_t> pixels = window_.view(start, width_);
        line_.assign(pixels.begin(), pixels.end());
    } else {
        double step = static_cast<double>(width_) / values_;
        PixelSpan span = pixelsWeighed(kernel_, static_cast<double>(start), step, values_);
        if (span.to > end && !finishing) return nullptr;
        PixelStretch stream = window_.stretch(span.from, span.to, end, padded_);
        line_.resize(static_cast<std::size_t>(values_));
        resampleLine(kernel_, stream, static_cast<double>(start), step, line_);
    }
    ++lines_;
    window_.dropBefore(lines_ * static_cast<long>(width_) - 64);
    return &line_;
}

} // namespace lines

#include "decode/line_finding.h"

#include <climits>

#include "apt/apt_format.h"

void LineFinding::expect(int64_t pixels) {
    if (pixels <= 0) return;
    const int64_t lines = pixels / (kLeastPixels / 3) + 2; // lines of the shortest period
    if (lines < INT_MAX / apt::kWordsPerLine) {
        words_.reserve(static_cast<std::size_t>(lines), apt::kWordsPerLine);
    }
}

void LineFinding::push(std::span<const uint8_t> pixels) { finder_.push(pixels, sink_); }

FoundLines LineFinding::finish() {
    FoundLines found;
    found.report = finder_.finish(sink_);
    // The finder takes two lines for its period and the syncs of three for a straight course:
    // a stream shorter than three lines that shows none is too short, not without a signal.
    if (found.report.failure != LineFailure::None && found.report.pixels < kLeastPixels) {
        found.report.failure = LineFailure::TooShort;
    }
    if (found.report.failure == LineFailure::None) found.words = std::move(words_.picture);
    return found;
}

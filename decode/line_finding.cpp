#include "decode/line_finding.h"

#include <climits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "apt/apt_format.h"

using lines::LineFailure;

namespace decode {

LineFinding::~LineFinding() { stop(); }

void LineFinding::expect(int64_t pixels) {
    if (pixels <= 0) return;
    const int64_t lines = pixels / (kLeastPixels / 3) + 2; // lines of the shortest period
    if (lines < INT_MAX / apt::kWordsPerLine) {
        words_.reserve(static_cast<std::size_t>(lines), apt::kWordsPerLine);
    }
}

void LineFinding::push(std::span<const uint8_t> pixels) {
    // Pixels after the end would be lost without a word: a wrong picture, not a short one.
    if (ending_ && !pixels.empty())
        throw std::logic_error("pixels handed to the line finder after its stream was closed");
    while (!pixels.empty()) {
        if (batch_.capacity() < kBatchPixels) batch_.reserve(kBatchPixels);
        const std::size_t taken = std::min(pixels.size(), kBatchPixels - batch_.size());
        batch_.insert(batch_.end(), pixels.begin(),
                      pixels.begin() + static_cast<std::ptrdiff_t>(taken));
        pixels = pixels.subspan(taken);
        if (batch_.size() == kBatchPixels) handOn(std::exchange(batch_, {}));
    }
}

void LineFinding::handOn(std::vector<uint8_t> batch) {
    if (!threadless_ && !worker_.joinable()) {
        try {
            worker_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            threadless_ = true;
        }
    }
    if (threadless_) {
        finder_.push(batch, sink_);
        return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting || thrown_; });
    if (thrown_) return; // told by finish()
    waiting_.push_back(std::move(batch));
    changed_.notify_all();
}

void LineFinding::work() {
    for (;;) {
        std::vector<uint8_t> batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !waiting_.empty() || closed_; });
            if (waiting_.empty() && !ending_) return;
            if (waiting_.empty()) break;
            batch = std::move(waiting_.front());
            waiting_.pop_front();
            changed_.notify_all();
        }
        try {
            finder_.push(batch, sink_);
        } catch (...) {
            std::lock_guard lock(mutex_);
            thrown_ = std::current_exception();
            waiting_.clear();
            changed_.notify_all();
            return;
        }
    }
    // The stream has ended: the last lines are found here, beside what the caller does.
    try {
        lines::LineReport report = finder_.finish(sink_);
        std::lock_guard lock(mutex_);
        report_ = std::move(report);
    } catch (...) {
        std::lock_guard lock(mutex_);
        thrown_ = std::current_exception();
    }
}

void LineFinding::stop() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    worker_.join();
}

void LineFinding::close() {
    if (ending_) return;
    if (!batch_.empty()) handOn(std::exchange(batch_, {}));
    std::lock_guard lock(mutex_);
    ending_ = true;
    closed_ = true;
    changed_.notify_all();
}

FoundLines LineFinding::finish() {
    close();
    stop();
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    FoundLines found;
    // Without a worker (no thread, or no batch ever handed on), the last lines are found here.
    found.report = report_ ? std::move(*report_) : finder_.finish(sink_);
    // The finder takes two lines for its period and the syncs of three for a straight course:
    // a stream shorter than three lines that shows none is too short, not without a signal.
    if (found.report.failure != LineFailure::None && found.report.pixels < kLeastPixels) {
        found.report.failure = LineFailure::TooShort;
    }
    if (found.report.failure == LineFailure::None) found.words = std::move(words_.picture);
    return found;
}

} // namespace decode

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lines/stream_window.h"
#include "lines/word_resampler.h"

namespace lines {

// Lines of exactly `width` pixels, one after another from the first pixel, as the pixels come:
// each as it is, or brought to `values` values (the 2080 words of an APT line) with the word
// resampler. A last, partial line is left out.
class LineCutter {
public:
    LineCutter(int width, int values);

    // Calls `sink` with the values of each line as soon as its pixels are in.
    template <typename Sink>
    void push(std::span<const uint8_t> pixels, Sink&& sink) {
        for (std::size_t at = 0; at < pixels.size();) {
            std::size_t take = std::min(pixels.size() - at, room());
            window_.append(pixels.subspan(at, take));
            at += take;
            while (const std::vector<uint8_t>* line = next(false))
                sink(std::span<const uint8_t>(*line));
        }
    }
    template <typename Sink>
    void finish(Sink&& sink) {
        while (const std::vector<uint8_t>* line = next(true)) sink(std::span<const uint8_t>(*line));
    }

    long pixels() const { return window_.end(); }
    long lines() const { return lines_; }

private:
    std::size_t room() const;
    const std::vector<uint8_t>* next(bool finishing);

    int width_;
    int values_;
    WordKernel kernel_;
    StreamWindow window_;
    long lines_ = 0;
    std::vector<uint8_t> line_, padded_;
};

} // namespace lines

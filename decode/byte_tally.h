#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace decode {

// How often each byte value comes in a stream: tells a flat recording (silence, a constant
// level, a file of zeros) and a stream that the engine saturated from one without lines.
class ByteTally {
public:
    void add(std::span<const uint8_t> bytes);

    int64_t total() const { return total_; }
    int64_t countOf(uint8_t value) const {
        return counts_[0][value] + counts_[1][value] + counts_[2][value] + counts_[3][value];
    }
    // The value that comes most often (the least such value on a tie; 0 for no bytes).
    uint8_t commonest() const;
    // The share of the stream, 0 .. 1, that `value` takes; 0 for no bytes.
    double shareOf(uint8_t value) const {
        return total_ > 0 ? static_cast<double>(countOf(value)) / static_cast<double>(total_) : 0.0;
    }

private:
    // Four tables, by the byte's place in fours: a run of like bytes, which a signal has many
    // of, adds to four counters in turn rather than waiting on one each time.
    std::array<std::array<int64_t, 256>, 4> counts_{};
    int64_t total_ = 0;
};

} // namespace decode

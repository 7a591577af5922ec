#pragma once

#include <array>
#include <cstdint>
#include <span>

// How often each byte value comes in a stream: tells a flat recording (silence, a constant
// level, a file of zeros) and a stream that the engine saturated from one without lines.
class ByteTally {
public:
    void add(std::span<const uint8_t> bytes) {
        for (uint8_t byte : bytes) ++counts_[byte];
        total_ += static_cast<int64_t>(bytes.size());
    }

    int64_t total() const { return total_; }
    int64_t countOf(uint8_t value) const { return counts_[value]; }
    // The value that comes most often (the least such value on a tie; 0 for no bytes).
    uint8_t commonest() const;
    // The share of the stream, 0 .. 1, that `value` takes; 0 for no bytes.
    double shareOf(uint8_t value) const {
        return total_ > 0 ? static_cast<double>(counts_[value]) / static_cast<double>(total_) : 0.0;
    }

private:
    std::array<int64_t, 256> counts_{};
    int64_t total_ = 0;
};

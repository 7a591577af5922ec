#pragma once

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "demod/byte_stream.h"

// A ByteStream over bytes in memory, for tests and fuzzing. It can be told to store no more
// than a given number of bytes in all (a full disk) or to fail reads (a broken medium).
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}

    [[nodiscard]] ReadResult read(uint8_t* into, std::size_t size) override {
        if (failReads_) return {0, true};
        std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        std::size_t count = std::min(size, available);
        if (count > 0) std::memcpy(into, bytes_.data() + position_, count);
        position_ += count;
        return {count, false};
    }

    [[nodiscard]] std::size_t write(const uint8_t* from, std::size_t size) override {
        std::size_t count = std::min(size, writeBudget_);
        writeBudget_ -= count;
        if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
        if (count > 0) std::memcpy(bytes_.data() + position_, from, count);
        position_ += count;
        return count;
    }

    void seek(int64_t offset) override {
        position_ = offset < 0 ? 0 : static_cast<std::size_t>(offset);
    }
    int64_t tell() const override { return static_cast<int64_t>(position_); }
    [[nodiscard]] bool flush() override { return true; }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    void limitWrites(std::size_t totalBytes) { writeBudget_ = totalBytes; }
    void failReads() { failReads_ = true; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t position_ = 0;
    std::size_t writeBudget_ = std::numeric_limits<std::size_t>::max();
    bool failReads_ = false;
};

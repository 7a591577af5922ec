#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "demod/byte_stream.h"

// Pixels of an in-place run that wait for the reader to pass their place in the file, oldest
// first. Settings that make more pixels than samples (positive timing factors, long DMA tails)
// make them pile up for the whole run, so only the oldest kMemoryBytes wait in memory; the rest
// go to a spill stream, opened when it is first needed (an unnamed temporary file beside the
// recording) and read back in order as the memory empties.
class HeldPixels {
public:
    static constexpr std::size_t kMemoryBytes = std::size_t{1} << 20;

    // Opens the spill stream; nullptr when none can be had.
    using SpillOpener = std::function<std::unique_ptr<ByteStream>()>;

    HeldPixels() = default;
    // `memoryBytes` other than kMemoryBytes lets tests reach the spill with small runs.
    explicit HeldPixels(SpillOpener openSpill, std::size_t memoryBytes = kMemoryBytes)
        : openSpill_(std::move(openSpill)), memoryBytes_(memoryBytes) {}

    bool empty() const { return start_ == end_ && spillRead_ == spillWrite_; }
    uint64_t size() const {
        return (end_ - start_) + static_cast<uint64_t>(spillWrite_ - spillRead_);
    }

    // Appends pixels after those held. False when the spill stream could not be opened or
    // written; nothing of `bytes` is held then.
    [[nodiscard]] bool push(const uint8_t* bytes, std::size_t count);

    // The oldest pixels held, as many as stand together in memory (brought back from the spill
    // when memory holds none); empty when none are held. Nothing when the spill could not be read.
    [[nodiscard]] std::optional<std::span<const uint8_t>> oldest();

    // Lets go of the first `count` pixels of oldest().
    void pop(std::size_t count) { start_ += count; }

private:
    SpillOpener openSpill_;
    std::size_t memoryBytes_ = kMemoryBytes;
    std::vector<uint8_t> memory_; // the oldest pixels, in memory_[start_, end_)
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::unique_ptr<ByteStream> spill_; // the newer ones, in [spillRead_, spillWrite_)
    int64_t spillRead_ = 0;
    int64_t spillWrite_ = 0;
};

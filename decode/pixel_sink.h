#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "demod/byte_stream.h"

namespace decode {

// Where the engine writes its image: every pixel is handed on as it comes, up to the block
// that the recording ends in; of that block's pixels only the share that stands for the
// recording's own samples is handed on, by finish(), so that the stream ends where the
// recording does and no pixel of the completion is seen.
class PixelSink final : public ByteStream {
public:
    // Takes pixels on; false when it could not (a stream file that could not be written).
    using Forward = std::function<bool(std::span<const uint8_t>)>;

    explicit PixelSink(Forward forward) : forward_(std::move(forward)) {}

    // The pixels from `firstPixel` on are those of the last block, of which `share` stands for
    // the recording.
    void lastBlockFrom(int64_t firstPixel, double share);

    // Hands on the recording's share of the last block. False when handing on failed.
    [[nodiscard]] bool finish();

    int64_t received() const { return received_; }
    int64_t handedOn() const { return handedOn_; }

    [[nodiscard]] ReadResult read(uint8_t*, std::size_t) override { return {0, true}; }
    [[nodiscard]] std::size_t write(const uint8_t* from, std::size_t size) override;
    void seek(int64_t) override {}
    int64_t tell() const override { return received_; }
    [[nodiscard]] bool flush() override { return !failed_; }

private:
    bool handOn(std::span<const uint8_t> pixels);

    Forward forward_;
    int64_t received_ = 0;
    int64_t handedOn_ = 0;
    std::optional<int64_t> lastBlockStart_;
    double share_ = 1.0;
    std::vector<uint8_t> lastBlock_;
    bool failed_ = false;
};

} // namespace decode

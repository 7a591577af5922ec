#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "demod/byte_stream.h"
#include "demod/held_pixels.h"

// Gathers pixels and writes them out 4096 at a time, either to the output file from its start
// or, in in-place mode, over the input file from byte 0 at its own write position.
//
// A producer asks for room, puts pixels there and commits them; a full buffer is written at
// once. In in-place mode nothing is written at or beyond the first byte that the block reader
// has not read yet: pixels whose place is still unread are held until the reader has passed it
// (or the run ends), so the image never overwrites samples before they are demodulated. A
// failure to hold them counts as a failed write.
class ImageWriter {
public:
    static constexpr uint16_t kBufferSize = 4096;

    // Normal mode: the image goes to `output` from where it stands.
    void startWriting(ByteStream& output);

    // In-place mode: the image goes over `file` from byte 0; the reader has read the bytes below
    // `readPosition`, and pixels that outgrow what it has read wait in `held`.
    void startInPlace(ByteStream& file, int64_t readPosition, HeldPixels held);

    // The free part of the pixel buffer; never empty between commits.
    std::span<uint8_t> room() {
        return {buffer_.data() + fillCount_, static_cast<std::size_t>(kBufferSize - fillCount_)};
    }

    // Takes the first `count` pixels of room() as made. False when the buffer filled and its write
    // failed; the buffer is then left as it was, full.
    [[nodiscard]] bool commit(std::size_t count) {
        fillCount_ = static_cast<uint16_t>(fillCount_ + count);
        if (fillCount_ < kBufferSize) return true;
        if (!flushPixels()) return false;
        fillCount_ = 0;
        return true;
    }

    [[nodiscard]] bool putPixel(uint8_t pixel) {
        buffer_[fillCount_] = pixel;
        return commit(1);
    }

    // In-place mode: the reader has read every byte below `position`.
    void readerAt(int64_t position) { readLimit_ = position; }

    // Writes every pixel still buffered or held, at the end of the run. False when a write failed.
    [[nodiscard]] bool finishImage();

    uint16_t fillCount() const { return fillCount_; }
    int64_t writePosition() const { return writePosition_; }

private:
    [[nodiscard]] bool flushPixels();
    [[nodiscard]] bool writeAt(const uint8_t* bytes, std::size_t count);
    [[nodiscard]] bool writeHeld(int64_t limit);
    [[nodiscard]] bool writeInPlace(int64_t limit);

    ByteStream* output_ = nullptr;
    bool inPlace_ = false;
    int64_t writePosition_ = 0; // in-place: where the next write starts
    int64_t readLimit_ = 0;     // in-place: bytes below this have been read
    uint16_t fillCount_ = 0;
    std::array<uint8_t, kBufferSize> buffer_{};
    HeldPixels held_; // in-place: pixels made but not yet written, in order
};

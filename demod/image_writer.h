#pragma once

#include <array>
#include <cstdint>

#include "demod/byte_stream.h"
#include "demod/held_pixels.h"

// Gathers pixels and writes them out 4096 at a time, either to the output file from its start
// or, in in-place mode, over the input file from byte 0 at its own writePosition.
//
// In in-place mode nothing is written at or beyond readLimit, the first byte of the input that
// the block reader has not read yet: pixels whose place is still unread wait in `held` until
// the reader has passed it (or the run ends), so the image never overwrites samples before they
// are demodulated. A failure to hold them counts as a failed write.
struct ImageWriter {
    static constexpr uint16_t kBufferSize = 4096;

    ByteStream* output = nullptr;
    bool inPlace = false;
    int64_t writePosition = 0; // in-place: where the next write starts
    int64_t readLimit = 0;     // in-place: bytes below this have been read

    uint16_t fillCount = 0;
    std::array<uint8_t, kBufferSize> pixelBuffer{};

    HeldPixels held; // in-place: pixels produced but not yet written, in order
};

// Writes the first fillCount bytes of pixelBuffer. False when fewer bytes were stored.
bool flushPixels(ImageWriter& writer);

// Writes every pixel still buffered or held, at the end of the run. False when a write failed.
bool finishImage(ImageWriter& writer);

inline bool putPixel(ImageWriter& writer, uint8_t pixel) {
    writer.pixelBuffer[writer.fillCount++] = pixel;
    if (writer.fillCount >= ImageWriter::kBufferSize) {
        if (!flushPixels(writer)) return false;
        writer.fillCount = 0;
    }
    return true;
}

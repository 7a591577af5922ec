#include "demod/image_writer.h"

#include <algorithm>
#include <limits>

namespace {

// In-place: one positioned write at writePosition, which then follows the stream.
bool writeAt(ImageWriter& writer, const uint8_t* bytes, std::size_t count) {
    writer.output->seek(writer.writePosition);
    std::size_t written = writer.output->write(bytes, count);
    writer.writePosition = writer.output->tell();
    return written == count;
}

// In-place: writes as much of what is held as lies below `limit`.
bool writeHeld(ImageWriter& writer, int64_t limit) {
    while (!writer.held.empty() && writer.writePosition < limit) {
        std::optional<std::span<const uint8_t>> oldest = writer.held.oldest();
        if (!oldest) return false;
        const auto count = static_cast<std::size_t>(
            std::min<int64_t>(limit - writer.writePosition, static_cast<int64_t>(oldest->size())));
        if (!writeAt(writer, oldest->data(), count)) return false;
        writer.held.pop(count);
    }
    return true;
}

// In-place: the buffered pixels go straight to their place when it has been read and nothing is
// held before them; otherwise they queue behind what is held.
bool writeInPlace(ImageWriter& writer, int64_t limit) {
    const uint8_t* pixels = writer.pixelBuffer.data();
    std::size_t count = writer.fillCount;
    if (writer.held.empty() && writer.writePosition + static_cast<int64_t>(count) <= limit) {
        return writeAt(writer, pixels, count);
    }
    if (!writer.held.push(pixels, count)) return false;
    return writeHeld(writer, limit);
}

} // namespace

bool flushPixels(ImageWriter& writer) {
    if (!writer.inPlace) {
        return writer.output->write(writer.pixelBuffer.data(), writer.fillCount) == writer.fillCount;
    }
    return writeInPlace(writer, writer.readLimit);
}

bool finishImage(ImageWriter& writer) {
    if (!writer.inPlace) {
        if (writer.fillCount == 0) return true;
        return flushPixels(writer);
    }
    if (writer.fillCount == 0 && writer.held.empty()) return true;
    // The reader is done: every place may be written now.
    return writeInPlace(writer, std::numeric_limits<int64_t>::max());
}

#include "demod/image_writer.h"

#include <algorithm>
#include <limits>

void ImageWriter::startWriting(ByteStream& output) {
    output_ = &output;
    inPlace_ = false;
    fillCount_ = 0;
}

void ImageWriter::startInPlace(ByteStream& file, int64_t readPosition, HeldPixels held) {
    output_ = &file;
    inPlace_ = true;
    writePosition_ = 0;
    readLimit_ = readPosition;
    fillCount_ = 0;
    held_ = std::move(held);
}

bool ImageWriter::flushPixels() {
    if (!inPlace_) return output_->write(buffer_.data(), fillCount_) == fillCount_;
    return writeInPlace(readLimit_);
}

bool ImageWriter::finishImage() {
    if (!inPlace_) return fillCount_ == 0 || flushPixels();
    if (fillCount_ == 0 && held_.empty()) return true;
    // The reader is done: every place may be written now.
    return writeInPlace(std::numeric_limits<int64_t>::max());
}

// In-place: one positioned write at writePosition_, which then follows the stream.
bool ImageWriter::writeAt(const uint8_t* bytes, std::size_t count) {
    output_->seek(writePosition_);
    const std::size_t written = output_->write(bytes, count);
    writePosition_ = output_->tell();
    return written == count;
}

// In-place: writes as much of what is held as lies below `limit`.
bool ImageWriter::writeHeld(int64_t limit) {
    while (!held_.empty() && writePosition_ < limit) {
        std::optional<std::span<const uint8_t>> oldest = held_.oldest();
        if (!oldest) return false;
        const auto count = static_cast<std::size_t>(
            std::min<int64_t>(limit - writePosition_, static_cast<int64_t>(oldest->size())));
        if (!writeAt(oldest->data(), count)) return false;
        held_.pop(count);
    }
    return true;
}

// In-place: the buffered pixels go straight to their place when it has been read and nothing is
// held before them; otherwise they queue behind what is held.
bool ImageWriter::writeInPlace(int64_t limit) {
    if (held_.empty() && writePosition_ + fillCount_ <= limit)
        return writeAt(buffer_.data(), fillCount_);
    if (!held_.push(buffer_.data(), fillCount_)) return false;
    return writeHeld(limit);
}

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lines {

// Pixels of the stream with the place of the first of them, so that positions are counted
// from the start of the whole stream.
struct PixelStretch {
    std::span<const uint8_t> pixels;
    long first = 0;
};

// The stretch of a pixel stream that is still needed, addressed by the pixel's place in the
// whole stream: pixels are appended at the end and let go of at the front, so that memory
// follows the stretch, not the stream.
class StreamWindow {
public:
    void append(std::span<const uint8_t> pixels);
    // Lets go of every pixel before `position`; the first pixel of the stream is kept apart,
    // because places before the stream take its value.
    void dropBefore(long position);

    long first() const { return first_; }        // place of the oldest pixel held
    long end() const { return first_ + held(); } // one past the newest
    long held() const { return static_cast<long>(bytes_.size() - dead_); }

    // The pixels [from, from + count), which must be held.
    std::span<const uint8_t> view(long from, long count) const;

    // The pixel at `position`, places outside the stream taking its first or last pixel.
    // `streamEnd` is where the stream ends, or end() while it goes on.
    uint8_t at(long position, long streamEnd) const;

    // The pixels [from, from + count) into `into`, places outside the stream as at() gives them.
    void copy(long from, long count, long streamEnd, std::vector<uint8_t>& into) const;

    // The pixels [from, to): the ones held, where they all lie in the stream, or else a copy in
    // `padded` with places outside the stream as at() gives them.
    PixelStretch stretch(long from, long to, long streamEnd, std::vector<uint8_t>& padded) const;

private:
    std::vector<uint8_t> bytes_;
    std::size_t dead_ = 0; // pixels at the front of bytes_ already let go of
    long first_ = 0;
    uint8_t firstPixel_ = 0;
    bool started_ = false;
};

} // namespace lines

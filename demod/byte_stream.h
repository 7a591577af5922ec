#pragma once

#include <cstddef>
#include <cstdint>

// A file of raw bytes with one position, as the block reader and the image writer use it.
// In in-place mode both use the same stream, and each sets the position before it reads or
// writes.
class ByteStream {
public:
    struct ReadResult {
        std::size_t count = 0; // bytes read
        bool failed = false;   // a read error, as opposed to the end of the file
    };

    virtual ~ByteStream() = default;

    // Reads up to `size` bytes at the position and moves the position past them.
    [[nodiscard]] virtual ReadResult read(uint8_t* into, std::size_t size) = 0;

    // Writes `size` bytes at the position and moves the position past them. The stream may
    // hold them back, but a failure of an earlier held write makes a later write or flush fail.
    // Returns the number of bytes stored; fewer than `size` means a failure.
    [[nodiscard]] virtual std::size_t write(const uint8_t* from, std::size_t size) = 0;

    virtual void seek(int64_t offset) = 0;
    virtual int64_t tell() const = 0;

    // Writes out whatever the stream holds back. False when that, or an earlier held write,
    // failed.
    [[nodiscard]] virtual bool flush() = 0;
};

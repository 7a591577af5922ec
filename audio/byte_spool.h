#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace audio {

// Bytes kept for reading back at any offset: in memory up to a limit, past it in an unnamed
// temporary file (O_TMPFILE, or a file unlinked at once where the file system lacks it), so
// that a long pipe costs disk rather than memory.
class ByteSpool {
public:
    // `sizeLimit`: the most it holds in all; an append past it is refused.
    explicit ByteSpool(std::size_t memoryLimit, int64_t sizeLimit = INT64_MAX)
        : memoryLimit_(memoryLimit), sizeLimit_(sizeLimit) {}
    ~ByteSpool();
    ByteSpool(const ByteSpool&) = delete;
    ByteSpool& operator=(const ByteSpool&) = delete;

    // False, with the reason in `error`, when the temporary file could not be made or written
    // (the system's reason), or when the bytes would pass the size limit ("more than N bytes").
    bool append(const uint8_t* from, std::size_t size, std::string& error);

    // Reads up to `size` bytes from `offset`; -1 on a read error.
    int64_t readAt(int64_t offset, uint8_t* into, std::size_t size) const;

    int64_t size() const { return size_; }
    bool inMemory() const { return fd_ < 0; }

private:
    bool moveToFile(std::string& error);

    std::size_t memoryLimit_;
    int64_t sizeLimit_;
    std::vector<uint8_t> memory_;
    int fd_ = -1;
    int64_t size_ = 0;
};

} // namespace audio

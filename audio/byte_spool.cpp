/*
 * Collects appended bytes in a vector until an append would pass the memory limit, then copies
 * them to a temporary file, where later appends go too. The sign of fd_ tells which store is in
 * use. Appends write at the descriptor's own position while reads name their offset, so a read
 * between two appends does not move where the next one lands.
 */
#include "audio/byte_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace audio {

namespace {

bool writeAll(int fd, const uint8_t* from, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, from, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        from += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int openUnnamedFile(std::string& error) {
    std::error_code ignored;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ignored);
    if (folder.empty()) folder = P_tmpdir; // a TMPDIR that is no folder
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Some file systems have no O_TMPFILE: a private file, unlinked before anything is in it.
    std::string name = (folder / "tulma-audio-XXXXXX").string();
    // Fills in the X's of `name` in place, so the unlink below gets the real name.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    ::unlink(name.c_str());
    return fd;
}

} // namespace

ByteSpool::~ByteSpool() {
    if (fd_ >= 0) ::close(fd_);
}

bool ByteSpool::moveToFile(std::string& error) {
    fd_ = openUnnamedFile(error);
    if (fd_ < 0) return false;
    if (!writeAll(fd_, memory_.data(), memory_.size())) {
        error = std::strerror(errno);
        return false;
    }
    // Swapping with an empty vector gives the storage back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(memory_);
    return true;
}

bool ByteSpool::append(const uint8_t* from, std::size_t size, std::string& error) {
    // Subtracting avoids the overflow that size_ + size could meet under the default limit of
    // INT64_MAX.
    if (static_cast<int64_t>(size) > sizeLimit_ - size_) {
        error = "more than " + std::to_string(sizeLimit_) + " bytes";
        return false;
    }
    // An append is not split: with a limit of 100 and 90 held, 10 more stay in memory, but 11 send
    // the 90 to the file first.
    if (fd_ < 0 && memory_.size() + size > memoryLimit_ && !moveToFile(error)) return false;
    if (fd_ < 0) {
        // Reserved whole, so that growing never holds two copies.
        if (memory_.capacity() < memoryLimit_) memory_.reserve(memoryLimit_);
        memory_.insert(memory_.end(), from, from + size);
    } else if (!writeAll(fd_, from, size)) {
        error = std::strerror(errno);
        return false;
    }
    size_ += static_cast<int64_t>(size);
    return true;
}

int64_t ByteSpool::readAt(int64_t offset, uint8_t* into, std::size_t size) const {
    if (offset < 0 || offset >= size_) return 0;
    // Clipped to what is held: 64 bytes asked at offset 90 of 100 give 10.
    std::size_t count =
        static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(size), size_ - offset));
    if (fd_ < 0) {
        std::memcpy(into, memory_.data() + offset, count);
        return static_cast<int64_t>(count);
    }
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, into + done, count - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(done);
}

} // namespace audio

#include "frontend/file_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openUnnamedTemporary(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/.tulma-held-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

} // namespace

std::unique_ptr<FileStream> FileStream::open(const std::string& path, Mode mode) {
    int fd = -1;
    switch (mode) {
    case Mode::ReadWriteExisting: fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC); break;
    case Mode::CreateOrTruncate:
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        break;
    case Mode::UnnamedTemporaryIn: fd = openUnnamedTemporary(path); break;
    }
    if (fd < 0) return nullptr;
    return std::unique_ptr<FileStream>(new FileStream(fd));
}

FileStream::FileStream(int fd) : fd_(fd) {
    pending_.reserve(kWriteBufferSize);
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) knownLength_ = status.st_size;
}

// A stream closed by its owner has reported how that went; this is for the ways out that have
// nothing to report.
FileStream::~FileStream() { static_cast<void>(close()); }

FileStream::LockOutcome FileStream::tryLock(Lock kind) {
    const int operation = (kind == Lock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (flock(fd_, operation) == 0) return LockOutcome::Locked;
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? LockOutcome::HeldElsewhere : LockOutcome::NotSupported;
    }
}

bool FileStream::placeKernelPosition(int64_t offset) {
    if (offset == kernelPosition_) return true;
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    kernelPosition_ = offset;
    return true;
}

bool FileStream::writeAll(const uint8_t* from, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        ssize_t n = ::write(fd_, from + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
        kernelPosition_ += n;
        knownLength_ = std::max(knownLength_, kernelPosition_);
    }
    return true;
}

bool FileStream::flush() {
    if (fd_ < 0) return !failed_;
    if (!pending_.empty()) {
        std::size_t written = 0;
        if (!placeKernelPosition(pendingStart_) ||
            !writeAll(pending_.data(), pending_.size(), written)) {
            failed_ = true;
        }
        pending_.clear();
    }
    return !failed_;
}

std::size_t FileStream::write(const uint8_t* from, std::size_t size) {
    if (fd_ < 0) return 0;
    bool follows =
        !pending_.empty() && pendingStart_ + static_cast<int64_t>(pending_.size()) == position_;
    if ((!follows || pending_.size() + size > kWriteBufferSize) && !flush()) return 0;
    if (failed_) return 0;

    if (size >= kWriteBufferSize) {
        std::size_t written = 0;
        if (!placeKernelPosition(position_) || !writeAll(from, size, written)) failed_ = true;
        position_ += static_cast<int64_t>(written);
        return written;
    }
    if (pending_.empty()) pendingStart_ = position_;
    pending_.insert(pending_.end(), from, from + size);
    position_ += static_cast<int64_t>(size);
    return size;
}

ByteStream::ReadResult FileStream::read(uint8_t* into, std::size_t size) {
    ReadResult result;
    if (fd_ < 0) return {0, true};
    static_cast<void>(flush()); // a failure stays recorded for the next write or flush to report
    if (!placeKernelPosition(position_)) {
        result.failed = true;
        return result;
    }
    while (result.count < size) {
        ssize_t n = ::read(fd_, into + result.count, size - result.count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.failed = true;
            break;
        }
        if (n == 0) {
            result.failed = kernelPosition_ < knownLength_; // cut short by another program
            break;
        }
        result.count += static_cast<std::size_t>(n);
        kernelPosition_ += n;
    }
    position_ += static_cast<int64_t>(result.count);
    return result;
}

bool FileStream::close() {
    if (fd_ < 0) return !failed_;
    bool ok = flush();
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok;
}

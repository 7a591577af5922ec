#include "tests/support/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tulma-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// "could not write NAME: No space left on device": the system's own word for the cause.
[[noreturn]] void fail(const char* what, const std::string& name, int error) {
    throw std::runtime_error(std::string("could not ") + what + " " + name + ": " +
                             std::strerror(error));
}

} // namespace

void TempFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = (path_ / name).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("write", name, errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error =
                n < 0 ? errno : ENOSPC; // a write that takes nothing has found the disk full
            ::close(fd);
            fail("write", name, error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) fail("write", name, errno);
}

// Read a block at a time: the tests' snapshots of a folder read megabytes, which a stream
// iterator takes a byte at a time, tens of seconds in a sanitized build.
std::vector<uint8_t> TempFolder::read(const std::string& name) const {
    const std::string path = (path_ / name).string();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("read", name, errno);
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> block(1 << 16);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            fail("read", name, error);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    }
    ::close(fd);
    return bytes;
}

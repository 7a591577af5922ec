#include "apt/atomic_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string writeFileAtomically(const std::filesystem::path& name,
                                const std::function<bool(std::FILE*)>& write) {
    std::filesystem::path folder = name.parent_path();
    std::string leaf = ".";
    leaf.append(name.filename().string()).append(".partial-XXXXXX");
    std::string pattern = (folder / leaf).string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return std::strerror(errno);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        std::string reason = std::strerror(errno);
        close(fd);
        std::remove(pattern.c_str());
        return reason;
    }
    bool written = write(file);
    int savedErrno = errno;
    bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(pattern.c_str());
        return savedErrno != 0 ? std::strerror(savedErrno) : "write failed";
    }
    // mkstemp makes the file readable by its owner only; give it the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    std::filesystem::permissions(pattern, static_cast<std::filesystem::perms>(0666 & ~mask));
    if (std::rename(pattern.c_str(), name.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        std::remove(pattern.c_str());
        return reason;
    }
    return {};
}

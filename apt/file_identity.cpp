#include "apt/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<FileIdentity> identityOfStatus(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, {}};
}

} // namespace

std::optional<FileIdentity> identityOfDescriptor(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return std::nullopt;
    return identityOfStatus(status);
}

std::optional<FileIdentity> identityOfInput(const std::string& name) {
    if (name == "-") return identityOfDescriptor(STDIN_FILENO);
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return std::nullopt;
    return identityOfStatus(status);
}

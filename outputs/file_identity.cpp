/*
 * Tells whether two names lead to the same file by comparing device and inode instead of spelling.
 * Inputs must exist to have an identity, while an output not yet made is identified by its folder
 * and its name there.
 */
#include "outputs/file_identity.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace outputs {

namespace {

constexpr int kLargestLinkChain = 40; // as the kernel follows them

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

std::optional<FileIdentity> identityOfOutput(const std::string& name) {
    if (name == "-") return identityOfDescriptor(STDOUT_FILENO);
    struct stat status {};
    if (stat(name.c_str(), &status) == 0) return identityOfStatus(status);
    // Only a missing file goes on to the folder; other errors, such as a forbidden folder, give no
    // identity.
    if (errno != ENOENT || name.empty()) return std::nullopt;
    const std::filesystem::path target = followDanglingLinks(name);
    std::filesystem::path folder = target.parent_path();
    // A bare name such as "a.png" has no parent path and lies in the current folder.
    if (folder.empty()) folder = ".";
    const std::string leaf = target.filename().string();
    if (leaf.empty() || leaf == "." || leaf == "..") return std::nullopt;
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, leaf};
}

std::filesystem::path followDanglingLinks(std::filesystem::path path) {
    for (int hop = 0; hop < kLargestLinkChain; ++hop) {
        std::error_code failure;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, failure)))
            return path;
        std::filesystem::path next = std::filesystem::read_symlink(path, failure);
        if (failure) return path;
        // A relative link counts from the folder that holds it: a/b pointing to c leads to a/c.
        // The limit on hops ends a loop of links.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

} // namespace outputs

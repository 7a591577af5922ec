#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace outputs {

// Which file a name leads to, whatever links lie between: two names (or a name and an open
// standard stream) are one file when their identities are equal.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    // For a file not yet made: its name in the folder that (device, inode) identify.
    std::string leaf;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file that `name` leads to, or of standard input for "-".
// Nothing when the name leads to no regular file (a folder, a device, a pipe, nothing at all):
// such a thing is never refused as an output for being an input.
std::optional<FileIdentity> identityOfInput(const std::string& name);

// The identity of the regular file open on descriptor `fd`, if it is one.
std::optional<FileIdentity> identityOfDescriptor(int fd);

// The identity of what an output named `name` would replace or make, as the output is written:
// the regular file it leads to; for a name that leads nowhere yet, the folder it would be made
// in (links followed, a dangling one to where it points) and its name there; standard output
// for "-". Nothing for a folder, a device, a pipe, or a folder that does not exist.
std::optional<FileIdentity> identityOfOutput(const std::string& name);

// Follows the links of a name that leads nowhere yet, so that a dangling link is kept and the
// file is made where it points.
std::filesystem::path followDanglingLinks(std::filesystem::path path);

} // namespace outputs

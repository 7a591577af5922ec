/*
 * Writes an output so that a regular file under its name changes only once the new content is
 * complete. open() picks a route: a regular or new file gets a temporary in its own folder, while
 * standard output and things such as devices are written directly. write() gathers bytes in a
 * buffer, finishWriting() flushes it, and commitTogether() moves the finished files into place,
 * taking back earlier moves where it can if a later one fails. An output dropped before its commit
 * loses its temporary in release(). The first error is kept and makes later writes and the commit
 * fail.
 */
#include "outputs/output_file.h"

#include "outputs/standard_streams.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace outputs {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;
constexpr int kNameAttempts = 100;

// status means something only while exists is true, because a failed stat() does not fill it in.
struct Target {
    std::filesystem::path path; // what to replace, links followed
    bool exists = false;
    struct stat status {};
};

// A short hidden name that is not likely to be taken in the folder: ".tulma-" and six letters
// or digits. O_EXCL and linkat refuse a name that is taken all the same.
std::string freshLeaf() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string leaf = ".tulma-";
    // sizeof counts the closing zero byte of the string, so one is subtracted to pick among the 62
    // letters and digits.
    for (int i = 0; i < 6; ++i) leaf += kLetters[random() % (sizeof kLetters - 1)];
    return leaf;
}

// These errors mean that the kernel or the file system cannot make a file without a name, so
// open() falls back to a named temporary. EISDIR comes from a kernel that does not know O_TMPFILE
// and sees a folder opened for writing.
bool lacksUnnamedFiles(int errorNumber) {
    return errorNumber == EOPNOTSUPP || errorNumber == EISDIR || errorNumber == EINVAL;
}

} // namespace

std::string describeOutputError(const std::string& name, const OutputError& error) {
    // A Closed reason is a full sentence that already names the stream, so it gets no prefix.
    if (error.kind == OutputError::Kind::Closed) return error.reason;
    return "cannot write " + (name == "-" ? std::string("standard output") : name) + ": " +
           error.reason;
}

// Every check that can fail early is made here, before the caller does its work. When a step
// refuses, the half-built output is destroyed and release() closes and removes what it had already
// made.
tulma::Result<OutputFile, OutputError> OutputFile::open(const std::string& name,
                                                        std::span<const std::string> inputs,
                                                        TemporaryKind temporary) {
    OutputFile output;
    output.name_ = name;
    auto refuse = [&](OutputError::Kind kind, std::string reason) {
        return tulma::fail(OutputError{kind, std::move(reason), name});
    };
    auto refuseInput = [&]() -> std::optional<std::string> {
        // Without this test, an output with no identity would match each input that has none
        // either, since two empty optionals compare equal.
        if (!output.identity_) return std::nullopt;
        for (const std::string& input : inputs) {
            if (identityOfInput(input) == output.identity_) return input;
        }
        return std::nullopt;
    };

    if (name.empty()) return refuse(OutputError::Kind::CannotOpen, "the name is empty");
    if (name == "-") {
        output.route_ = OutputRoute::StandardOutput;
        if (standardStreamWasClosed(STDOUT_FILENO)) {
            return refuse(OutputError::Kind::Closed,
                          "standard output is closed: give a file name, or open it");
        }
        // Taken before dup2() below, after which descriptor 1 is standard error and no longer the
        // real output.
        output.identity_ = identityOfDescriptor(STDOUT_FILENO);
        if (auto input = refuseInput()) {
            return refuse(OutputError::Kind::IsAnInput,
                          (*input == "-"
                               ? std::string("standard output is the recording on standard input")
                               : "standard output is the input " + *input) +
                              "; send it elsewhere");
        }
        // Text that stdio still holds must reach the real standard output before the descriptor is
        // pointed elsewhere.
        std::fflush(stdout);
        // The copy is numbered 3 or higher, so it never takes the place of a standard stream that
        // happens to be closed.
        output.fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (output.fd_ < 0) return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
        // From now on the tool's messages go to standard error.
        if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
            return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
        output.buffer_.reserve(kBufferBytes);
        return output;
    }

    Target target;
    if (stat(name.c_str(), &target.status) == 0) {
        target.exists = true;
        if (S_ISDIR(target.status.st_mode))
            return refuse(OutputError::Kind::IsAFolder, "it is a folder");
        // A device or a pipe cannot be swapped for a new file, so it is opened as it is and
        // written directly. It gets no identity and is not compared with the inputs.
        if (!S_ISREG(target.status.st_mode)) {
            output.route_ = OutputRoute::Direct;
            output.fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (output.fd_ < 0) return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
            output.buffer_.reserve(kBufferBytes);
            return output;
        }
        std::error_code failure;
        // With the links resolved, the commit replaces the file that a link points to and leaves
        // the link itself alone.
        target.path = std::filesystem::canonical(name, failure);
        if (failure) return refuse(OutputError::Kind::CannotOpen, failure.message());
        output.identity_ = FileIdentity{target.status.st_dev, target.status.st_ino, {}};
    } else if (errno == ENOENT) {
        target.path = followDanglingLinks(name);
    } else {
        return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
    }

    output.route_ = OutputRoute::Replace;
    std::filesystem::path folder = target.path.parent_path();
    if (folder.empty()) folder = ".";
    output.leaf_ = target.path.filename().string();
    // A name that ends in a slash has an empty last part, so "new/" is refused as a folder even
    // when nothing exists there.
    if (output.leaf_.empty() || output.leaf_ == "." || output.leaf_ == "..") {
        return refuse(OutputError::Kind::IsAFolder, "it is a folder");
    }
    // Later steps name files relative to this descriptor, so they stay in the same folder even if
    // it is renamed or the working directory changes.
    output.folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (output.folder_ < 0) return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
    if (!target.exists) {
        struct stat folderStatus {};
        if (fstat(output.folder_, &folderStatus) != 0)
            return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
        // The leaf is never empty here, while an input's identity has an empty one, so a file not
        // yet made cannot match an input. It can match another output that would make the same
        // file, which sameFileAs() detects.
        output.identity_ = FileIdentity{folderStatus.st_dev, folderStatus.st_ino, output.leaf_};
        // A name too long for the folder is told now, not after all the work.
        if (output.leaf_.size() > NAME_MAX)
            return refuse(OutputError::Kind::CannotOpen, std::strerror(ENAMETOOLONG));
    }
    if (auto input = refuseInput())
        return refuse(OutputError::Kind::IsAnInput,
                      "it is the input " + *input + "; give another output name");

    // An unnamed file is linked into place through /proc's link to its descriptor (or by a
    // privilege that only some have): without /proc, a named temporary is the way.
    if (temporary == TemporaryKind::Unnamed && access("/proc/self/fd", X_OK) == 0) {
        // The file has no name until linkAside() gives it one, so if the process dies before that
        // the kernel frees it and nothing is left in the folder.
        output.fd_ = openat(output.folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (output.fd_ >= 0) {
            output.unnamed_ = true;
        } else if (!lacksUnnamedFiles(errno)) {
            return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
        }
    }
    if (output.fd_ < 0) {
        output.guard_ = std::make_unique<TemporaryNameGuard>();
        for (int attempt = 0; attempt < kNameAttempts && output.fd_ < 0; ++attempt) {
            std::string leaf = freshLeaf();
            // The name is handed to the guard before the file exists and confirmed after, so that
            // there is no moment when the file is there and the guard has not heard of its name.
            if (!output.guard_->reserve(output.folder_, leaf))
                return refuse(OutputError::Kind::CannotOpen, std::strerror(EINTR));
            output.fd_ =
                openat(output.folder_, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (output.fd_ >= 0) {
                // Confirmed only once it is ours: a name taken by another file must never be
                // removed.
                output.asideName_ = leaf;
                output.guard_->confirm();
            } else {
                // errno is saved before disarm() can change it. Only a name already taken leads to
                // another try; any other error would come back with each new name.
                const int reason = errno;
                output.guard_->disarm();
                if (reason != EEXIST)
                    return refuse(OutputError::Kind::CannotOpen, std::strerror(reason));
            }
        }
        if (output.fd_ < 0) return refuse(OutputError::Kind::CannotOpen, std::strerror(EEXIST));
    }
    // The new file replaces the old one with the old one's permissions.
    if (target.exists && fchmod(output.fd_, target.status.st_mode & 07777) != 0) {
        return refuse(OutputError::Kind::CannotOpen, std::strerror(errno));
    }
    output.buffer_.reserve(kBufferBytes);
    return output;
}

// The assignment calls release() on this new object first, so it relies on the members' initial
// values meaning that nothing is held.
OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this == &other) return *this;
    release();
    name_ = std::move(other.name_);
    route_ = other.route_;
    // The descriptors are taken out of the other object, so only one of the two closes them, and
    // the aside name likewise, so only one removes the file.
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::exchange(other.folder_, -1);
    leaf_ = std::move(other.leaf_);
    asideName_ = std::exchange(other.asideName_, {});
    unnamed_ = other.unnamed_;
    finished_ = other.finished_;
    identity_ = other.identity_;
    buffer_ = std::move(other.buffer_);
    error_ = std::move(other.error_);
    guard_ = std::move(other.guard_);
    return *this;
}

OutputFile::~OutputFile() { release(); }

void OutputFile::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // The aside name is still set only when the output was not committed or was taken back, so
    // this removes the unfinished or rejected file. It needs folder_, which is therefore closed
    // last.
    if (!asideName_.empty() && folder_ >= 0) unlinkat(folder_, asideName_.c_str(), 0);
    asideName_.clear();
    if (guard_) guard_->disarm();
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
}

bool OutputFile::sameFileAs(const OutputFile& other) const {
    // Two outputs without an identity, such as two devices, do not count as the same file.
    return identity_.has_value() && identity_ == other.identity_;
}

// Keeps the first error, since later ones are usually its consequences. It returns false so that
// callers can report and leave in one statement.
bool OutputFile::fail(OutputError::Kind kind, int errorNumber) {
    if (!error_) error_ = {kind, std::strerror(errorNumber), name_};
    return false;
}

tulma::Result<void, OutputError> OutputFile::outcome(bool done) const {
    if (!done) return tulma::fail(error_);
    return {};
}

bool OutputFile::flushBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        // write() may take less than it was given: if it takes 40000 of 65536 bytes, the next turn
        // sends the remaining 25536 from where it stopped. An interrupted call is repeated.
        ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // The bytes are dropped on failure, because part of them may already be written and
            // sending them again would duplicate it.
            buffer_.clear();
            return fail(OutputError::Kind::CannotWrite, written < 0 ? errno : ENOSPC);
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

tulma::Result<void, OutputError> OutputFile::write(std::span<const uint8_t> bytes) {
    if (error_ || fd_ < 0 || finished_) return outcome(fail(OutputError::Kind::CannotWrite, EBADF));
    while (!bytes.empty()) {
        // There is always room here, because a full buffer is flushed at once. Given 70000 bytes
        // and an empty buffer, the first turn takes 65536 and flushes them, and 4464 stay for
        // later.
        std::size_t room = kBufferBytes - buffer_.size();
        std::size_t taken = std::min(room, bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (buffer_.size() == kBufferBytes && !flushBuffer()) return outcome(false);
    }
    return {};
}

tulma::Result<void, OutputError> OutputFile::finish() { return outcome(finishWriting()); }

bool OutputFile::finishWriting() {
    if (error_ || fd_ < 0) return fail(OutputError::Kind::CannotWrite, EBADF);
    if (finished_) return true;
    if (!flushBuffer()) return false;
    finished_ = true;
    if (route_ == OutputRoute::Replace) {
        // A file system that finds the disk full only now says so here, with its reason.
        if (fsync(fd_) != 0) return fail(OutputError::Kind::CannotWrite, errno);
        // The descriptor stays open on this route, because linkAside() still needs it to give an
        // unnamed file its name.
        return true;
    }
    // fd_ is cleared before the close so that release() cannot close the same number again. On
    // Linux an interrupted close() has already freed the descriptor, so EINTR is not an error.
    int fd = std::exchange(fd_, -1);
    if (close(fd) != 0 && errno != EINTR) return fail(OutputError::Kind::CannotWrite, errno);
    return true;
}

// Gives the finished file a temporary name beside its target.
bool OutputFile::linkAside() {
    // A named temporary already has its aside name from open(), and a file linked earlier keeps
    // the one it has.
    if (!unnamed_ || !asideName_.empty()) return true;
    if (!guard_) guard_ = std::make_unique<TemporaryNameGuard>();
    std::string viaProc = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string leaf = freshLeaf();
        if (!guard_->reserve(folder_, leaf)) return fail(OutputError::Kind::CannotPlace, EINTR);
        // AT_EMPTY_PATH needs a privilege that /proc's link to the descriptor does not.
        int linked = linkat(fd_, "", folder_, leaf.c_str(), AT_EMPTY_PATH);
        // When the name is taken, the second way would meet the same obstacle, so a new name is
        // tried instead.
        if (linked != 0 && errno != EEXIST)
            linked = linkat(AT_FDCWD, viaProc.c_str(), folder_, leaf.c_str(), AT_SYMLINK_FOLLOW);
        if (linked == 0) {
            asideName_ = leaf;
            guard_->confirm();
            return true;
        }
        const int reason = errno;
        guard_->disarm();
        if (reason != EEXIST) return fail(OutputError::Kind::CannotPlace, reason);
    }
    return fail(OutputError::Kind::CannotPlace, EEXIST);
}

// The file under the target's name is exchanged with the finished one, so that it can come back
// until the end of the commit; a name that holds nothing yet is simply taken.
bool OutputFile::moveIntoPlace(Placed& placed) {
    // Links are not followed, so what is examined is the entry that the rename will act on.
    struct stat status {};
    if (fstatat(folder_, leaf_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return fail(OutputError::Kind::CannotPlace, errno);
        // RENAME_NOREPLACE makes this fail if another program has created the name since the check
        // above, so its file is not overwritten.
        if (renameat2(folder_, asideName_.c_str(), folder_, leaf_.c_str(), RENAME_NOREPLACE) == 0) {
            placed = Placed::Made;
            return true;
        }
        // These errors say that the file system or kernel lacks this kind of rename, and lead on
        // to the plain one below. Others are real failures.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return fail(OutputError::Kind::CannotPlace, errno);
    } else if (S_ISDIR(status.st_mode)) {
        return fail(OutputError::Kind::CannotPlace, EISDIR);
    } else if (renameat2(folder_, asideName_.c_str(), folder_, leaf_.c_str(), RENAME_EXCHANGE) ==
               0) {
        // From here on the aside name holds the old file and the target's name the new one, which
        // is what takeBack() and settle() rely on.
        placed = Placed::Exchanged;
        return true;
    } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return fail(OutputError::Kind::CannotPlace, errno);
    }
    // A file system that exchanges no names: the old file is replaced for good.
    if (renameat(folder_, asideName_.c_str(), folder_, leaf_.c_str()) != 0)
        return fail(OutputError::Kind::CannotPlace, errno);
    placed = Placed::Replaced;
    return true;
}

void OutputFile::takeBack(Placed placed) {
    if (placed == Placed::Exchanged) {
        // A second exchange undoes the first: the old file has its name again, and the new one is
        // back under the aside name, where release() removes it.
        renameat2(folder_, asideName_.c_str(), folder_, leaf_.c_str(), RENAME_EXCHANGE);
    } else if (placed == Placed::Made) {
        renameat2(folder_, leaf_.c_str(), folder_, asideName_.c_str(), RENAME_NOREPLACE);
    }
    // Replaced: nothing to bring back; the new file stays, and its aside name is gone.
    if (placed == Placed::Replaced) asideName_.clear();
}

// The commit is whole: what an exchange left under the aside name (the old file) goes.
void OutputFile::settle(Placed placed) {
    if (placed == Placed::Exchanged) unlinkat(folder_, asideName_.c_str(), 0);
    asideName_.clear();
    // guard_ is set by now: open() makes one for a named temporary and linkAside() one for an
    // unnamed file, and only outputs moved into place get here.
    guard_->disarm();
    close(std::exchange(fd_, -1));
}

tulma::Result<void, OutputError> OutputFile::commit() {
    OutputFile* self = this;
    return commitTogether(std::span<OutputFile* const>(&self, 1));
}

// Works in passes, so that what is likeliest to fail does so while all the old files are still in
// place: first every output is flushed and synced, then each new file gets its aside name, and
// only then are names changed. The old files are removed after the last move has succeeded.
tulma::Result<void, OutputError> commitTogether(std::span<OutputFile* const> outputs) {
    for (OutputFile* output : outputs) {
        if (output->error_) return output->outcome(false);
        if (!output->finished_ && !output->finishWriting()) return output->outcome(false);
    }
    for (OutputFile* output : outputs) {
        if (output->route_ == OutputRoute::Replace && !output->linkAside()) {
            return output->outcome(false);
        }
    }
    // Records how each output was moved, since undoing and settling differ by case. An output that
    // failed to move, or has nothing to move, stays at No.
    std::vector<OutputFile::Placed> placed(outputs.size(), OutputFile::Placed::No);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        OutputFile* output = outputs[i];
        // Direct outputs and standard output sent their bytes in finishWriting(), so they have
        // nothing to move and cannot be taken back.
        if (output->route_ != OutputRoute::Replace || output->fd_ < 0) continue;
        if (!output->moveIntoPlace(placed[i])) {
            // Undone in reverse order: if the third of three fails, the second is taken back and
            // then the first. One that was replaced by a plain rename keeps its new content.
            for (std::size_t j = i; j-- > 0;) {
                if (placed[j] != OutputFile::Placed::No) outputs[j]->takeBack(placed[j]);
            }
            return output->outcome(false);
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (placed[i] != OutputFile::Placed::No) outputs[i]->settle(placed[i]);
    }
    return {};
}

} // namespace outputs

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "outputs/file_identity.h"
#include "outputs/temporary_names.h"
#include "result/result.h"

namespace outputs {

// Where the companion tools' outputs go, so that no output can hurt a user's files:
// - "-" is standard output; what the tool prints from then on goes to standard error, so that
//   no message mixes with the data. A standard output that was closed when the tool started
//   (and so holds /dev/null, see runCompanionTool) is refused: the product would be lost;
// - a name that leads to something other than a regular file (a pipe, a terminal, a device,
//   /dev/stdout) is written directly;
// - a regular file, or a name with no file yet, is written aside in the same folder, into an
//   unnamed file (O_TMPFILE) or, where the file system lacks those, into a short hidden name
//   that SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove; it is put in place, whole, only
//   by commit, and an existing file keeps its permissions. A symbolic link to a regular file
//   stays a link: the file it names is replaced;
// - an output that leads to one of the inputs (by file identity, so also through a hard or a
//   symbolic link) or to a folder is refused before anything is written.
// Use: open, write, finish, then commit (or commitTogether for outputs that belong together).
// An output that is dropped before its commit leaves nothing behind.

enum class OutputRoute { StandardOutput, Direct, Replace };

// How a replacing output is written aside. Named is what a file system without O_TMPFILE gets;
// it can be chosen to try that way on any file system.
enum class TemporaryKind { Unnamed, Named };

// Why an output could not be opened, written or put in place. An output that failed holds
// its error (error()), and every step after it fails the same way.
struct OutputError {
    // Closed: standard output, which the tool was started without.
    enum class Kind { None, IsAnInput, IsAFolder, CannotOpen, CannotWrite, CannotPlace, Closed };
    Kind kind = Kind::None;
    std::string reason; // the system's reason, or what the output would have hit
    std::string name;   // the output's name, as it was opened

    explicit operator bool() const { return kind != Kind::None; }
};

// "cannot write NAME: REASON", the message the tools give ("standard output is closed: ..."
// alone for a standard output that was closed).
std::string describeOutputError(const std::string& name, const OutputError& error);

class OutputFile {
public:
    // Opens the way to `name`; nothing is put under that name yet. Refuses a name that leads to
    // one of `inputs` (names as the tool reads them, "-" for standard input) or to a folder.
    static tulma::Result<OutputFile, OutputError>
    open(const std::string& name, std::span<const std::string> inputs,
         TemporaryKind temporary = TemporaryKind::Unnamed);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    const std::string& name() const { return name_; }
    OutputRoute route() const { return route_; }
    // True when both lead to one file, made already or not.
    [[nodiscard]] bool sameFileAs(const OutputFile& other) const;

    // Buffered; fails once anything could not be written.
    tulma::Result<void, OutputError> write(std::span<const uint8_t> bytes);
    tulma::Result<void, OutputError> write(const void* bytes, std::size_t count) {
        return write(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), count));
    }
    // Everything written reaches the file (a direct output is closed).
    tulma::Result<void, OutputError> finish();
    // Puts a finished replacing output in place under its name; nothing to do for the others.
    tulma::Result<void, OutputError> commit();

    const OutputError& error() const { return error_; }

private:
    OutputFile() = default;
    bool fail(OutputError::Kind kind, int errorNumber);
    // The step's outcome: nothing, or the error the output holds.
    tulma::Result<void, OutputError> outcome(bool done) const;
    bool flushBuffer();
    bool finishWriting();
    // How a finished output came to its name, so that it can be taken back.
    enum class Placed { No, Made, Exchanged, Replaced };
    bool linkAside();
    bool moveIntoPlace(Placed& placed);
    void takeBack(Placed placed);
    void settle(Placed placed);
    void release();

    friend tulma::Result<void, OutputError> commitTogether(std::span<OutputFile* const> outputs);

    std::string name_;
    OutputRoute route_ = OutputRoute::Direct;
    int fd_ = -1;
    int folder_ = -1;       // Replace: the target's folder
    std::string leaf_;      // Replace: the target's name in it
    std::string asideName_; // Replace: the temporary name, once there is one
    bool unnamed_ = false;  // Replace: written into an O_TMPFILE
    bool finished_ = false;
    std::optional<FileIdentity> identity_;
    std::vector<uint8_t> buffer_;
    OutputError error_;
    std::unique_ptr<TemporaryNameGuard> guard_;
};

// Puts several finished outputs in place so that none is there unless all can be: each is
// first given a temporary name beside its target, and only then are they renamed, one after
// another. When one cannot be, those already in place are taken back: a file that an output
// replaced was exchanged with it (renameat2's RENAME_EXCHANGE) and is exchanged back, one that
// was new is moved aside again. When one of them failed, its error (which names it) is given.
// Only where the file system cannot exchange two names is a replaced file replaced for good
// (and then the others may stay in place too).
tulma::Result<void, OutputError> commitTogether(std::span<OutputFile* const> outputs);

} // namespace outputs

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "demod/byte_stream.h"

// A ByteStream over a file descriptor. Reads go straight into the caller's memory; writes are
// gathered into a larger buffer and written when it fills, when the stream is flushed, closed or
// read, or when a write does not follow the previous one. A failed write is reported by that
// write, or by the next write or flush when it was held back.
//
// A regular file is never shortened through its stream, so an end of file found before the
// length it had, or was given by this stream's writes, means that another program cut it short
// during the run: that read fails, as a read error does.
class FileStream final : public ByteStream {
public:
    enum class Mode {
        ReadWriteExisting, // the file must exist; nothing is truncated or created
        CreateOrTruncate,  // for writing
        // A new file without a name in the folder `path` (O_TMPFILE, or where the file system
        // lacks that, a private file whose name is removed at once): gone when it is closed,
        // and left behind by no way the process can end.
        UnnamedTemporaryIn,
    };

    [[nodiscard]] static std::unique_ptr<FileStream> open(const std::string& path, Mode mode);
    ~FileStream() override;

    // An advisory lock on the whole file (flock), held until the stream is closed: many shared
    // locks may stand together, an exclusive one stands alone. It never waits.
    enum class Lock { Shared, Exclusive };
    enum class LockOutcome {
        Locked,
        HeldElsewhere, // another open of the file holds a lock that excludes this one
        NotSupported,  // the file system keeps no locks; nothing is held
    };
    [[nodiscard]] LockOutcome tryLock(Lock kind);

    [[nodiscard]] ReadResult read(uint8_t* into, std::size_t size) override;
    [[nodiscard]] std::size_t write(const uint8_t* from, std::size_t size) override;
    void seek(int64_t offset) override { position_ = offset; }
    int64_t tell() const override { return position_; }
    [[nodiscard]] bool flush() override;

    // Flushes and closes. False when that failed or an earlier held write had failed.
    [[nodiscard]] bool close();

    int descriptor() const { return fd_; }

private:
    explicit FileStream(int fd);
    [[nodiscard]] bool placeKernelPosition(int64_t offset);
    [[nodiscard]] bool writeAll(const uint8_t* from, std::size_t size, std::size_t& written);

    static constexpr std::size_t kWriteBufferSize = 256 * 1024;

    int fd_;
    int64_t position_ = 0;       // where the next read or write goes
    int64_t kernelPosition_ = 0; // the descriptor's own offset
    int64_t knownLength_ = 0;    // regular files: the length the file has at least
    std::vector<uint8_t> pending_;
    int64_t pendingStart_ = 0; // file offset of pending_[0]
    bool failed_ = false;      // a held write failed
};

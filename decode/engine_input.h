#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "demod/byte_stream.h"
#include "frontend/demod_settings.h"

namespace decode {

// Where the engine's bytes come from: a recording file as it is, or its conversion.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes; fewer only at the end or when the read failed.
    virtual ByteStream::ReadResult readSome(uint8_t* into, std::size_t size) = 0;
};

// What tulma's block loop reads: the bytes of the source exactly as tulma reads its file, but
// that a block which the recording ends in the middle of is completed with mid-level samples,
// so that every sample is demodulated (tulma drops such a block). The header and, in a .VOC,
// the block heads are read as they are; only samples are completed. The loop never runs in
// place here, so the reads follow each other and positioning does nothing.
class EngineInput final : public ByteStream {
public:
    using Completed = std::function<void(std::size_t recordingSamples, std::size_t blockSamples)>;

    EngineInput(ByteSource& source, FileKind kind, std::size_t headerLength, uint8_t midLevel);

    // Told once, when the block that the recording ends in has been completed, before the loop
    // conditions it: how many of its samples are the recording's, and how many it has.
    void whenCompleted(Completed completed) { completed_ = std::move(completed); }
    // Where the count of bytes given so far is kept, for whoever watches the progress.
    void countInto(std::atomic<int64_t>* bytes) { bytesGiven_ = bytes; }

    [[nodiscard]] ReadResult read(uint8_t* into, std::size_t size) override;
    [[nodiscard]] std::size_t write(const uint8_t*, std::size_t) override { return 0; }
    void seek(int64_t) override {}
    int64_t tell() const override { return position_; }
    [[nodiscard]] bool flush() override { return true; }

    // The recording's own samples given so far, without the header, block heads or completion.
    int64_t samples() const { return samples_; }

private:
    ByteSource& source_;
    FileKind kind_;
    std::size_t headerLength_;
    uint8_t midLevel_;
    int64_t position_ = 0;
    int64_t samples_ = 0;
    bool nextIsBlockHead_ = true; // .VOC: heads and samples take turns after the header
    bool ended_ = false;
    Completed completed_;
    std::atomic<int64_t>* bytesGiven_ = nullptr;
};

} // namespace decode

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "audio/audio_error.h"
#include "audio/audio_info.h"

typedef struct sf_private_tag SNDFILE;

namespace audio {

class ByteSpool;

// A recording opened through libsndfile, read as interleaved floats of full scale 1.
// A file that can seek is read in place. Of a pipe (or any input that cannot seek) the first
// bytes tell the format before anything else is read: what libsndfile does not recognise in
// them is refused at once. A pipe in a format that libsndfile reads as it comes (PCM or floats
// in WAV, AIFF or AU) is then read as it comes, once, and cannot be rewound. Any other input is
// taken in whole into a ByteSpool (memory up to `pipeMemoryLimit`, then an unnamed temporary
// file, at most `pipeSpoolLimit` bytes): libsndfile cannot read every format from a pipe (FLAC
// among them), and a conversion may read its input twice.
class SoundFile {
public:
    static constexpr std::size_t kDefaultPipeMemoryLimit = 2u << 20;
    static constexpr int64_t kDefaultPipeSpoolLimit = int64_t{2} << 30;
    // The first bytes of a pipe that its format is recognised in (after an MP3's ID3 tag).
    static constexpr std::size_t kRecognitionBytes = 64 * 1024;

    // `path` "-" is standard input.
    static std::unique_ptr<SoundFile> open(const std::string& path, AudioError& error,
                                           std::size_t pipeMemoryLimit = kDefaultPipeMemoryLimit,
                                           int64_t pipeSpoolLimit = kDefaultPipeSpoolLimit);
    // An open descriptor, which stays the caller's.
    static std::unique_ptr<SoundFile>
    openDescriptor(int fd, AudioError& error, std::size_t pipeMemoryLimit = kDefaultPipeMemoryLimit,
                   int64_t pipeSpoolLimit = kDefaultPipeSpoolLimit);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    const AudioInfo& info() const { return info_; }
    // True when the input came from a pipe and is held in a spool.
    bool spooled() const { return spool_ != nullptr; }
    // True when the input is a pipe read as it comes: rewind() cannot go back.
    bool streamed() const { return streamed_; }

    // How far libsndfile has read in its input, in bytes, against the input's size: for a
    // progress that does not rest on the header's length. Nothing for a stream.
    struct BytesRead {
        int64_t read = 0;
        int64_t size = 0;
    };
    std::optional<BytesRead> bytesRead() const;

    struct FrameRead {
        std::size_t frames = 0; // 0 with `failed` false: the end
        bool failed = false;    // the system could not read the file
        bool damaged = false;   // the decoder stopped on content it cannot read (lastError() says
                                // what); the frames before it are good
    };
    // Reads up to `frames` frames into `into` (frames x channels floats).
    FrameRead read(float* into, std::size_t frames);
    // The same as 16-bit samples: for an encoding of 16 bits or fewer, three times quicker to
    // decode than floats and as exact.
    FrameRead read(int16_t* into, std::size_t frames);
    bool fitsSixteenBits() const { return fitsSixteenBits_; }

    // Back to the first frame; a decoder that cannot seek there is opened anew. False when
    // neither works.
    bool rewind();
    // To frame `frame` of a file (not a pipe); false when the decoder cannot go there.
    bool seek(int64_t frame);

    // libsndfile's text for its last error, for a failed read.
    std::string lastError() const;

private:
    SoundFile() = default;
    FrameRead finishRead(int64_t count, std::size_t asked);

public:
    // Where libsndfile reads in the spool of a pipe.
    struct SpoolCursor {
        const ByteSpool* spool = nullptr;
        int64_t position = 0;
    };

private:
    SNDFILE* file_ = nullptr;
    std::unique_ptr<ByteSpool> spool_;
    SpoolCursor cursor_;
    int fd_ = -1;      // the file that libsndfile reads, when it is no pipe
    int ownedFd_ = -1; // the same, when it is this object's to close
    bool streamed_ = false;
    bool fitsSixteenBits_ = false;
    AudioInfo info_;
};

} // namespace audio

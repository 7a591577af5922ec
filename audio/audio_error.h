#pragma once

#include <string>

namespace audio {

// Why a recording could not be opened or converted. The message names the cause in words a
// user can act on; the tools put the recording's name in front of it.
enum class AudioErrorKind {
    None,
    Unreadable,    // the system refused it: missing, a folder, no permission, a read error
    Empty,         // no bytes, or a header without samples
    NotRecognised, // no audio format that libsndfile reads
    Malformed,     // a known format whose content libsndfile rejects
    BadSampleRate, // the rate to convert from is no usable number
    ReadFailed,    // decoding stopped before the end of the samples
    TemporaryFile, // no unnamed temporary file could be made for a pipe
    TooLong,       // a pipe that must be held whole holds more than the spool takes
    Resampler,     // libsoxr refused the conversion
};

struct AudioError {
    AudioErrorKind kind = AudioErrorKind::None;
    std::string message;

    explicit operator bool() const { return kind != AudioErrorKind::None; }
};

} // namespace audio

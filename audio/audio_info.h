#pragma once

#include <cstdint>
#include <string>

namespace audio {

// What a recording holds, as its header (or its decoder) tells it.
struct AudioInfo {
    std::string container; // "WAV (Microsoft)", "FLAC (Free Lossless Audio Codec)", ...
    std::string encoding;  // "Signed 16 bit PCM", "Vorbis", "MPEG Layer III", ...
    int sampleRate = 0;    // frames a second
    int64_t frames = 0;    // samples of each channel, as the header says
    int channels = 0;
    // False when the header gives no length (a FLAC's total of 0, a cut Ogg), or a pipe's writer
    // wrote one before it knew: `frames` is then no figure to go by.
    bool lengthKnown = true;

    double seconds() const {
        return sampleRate > 0 && lengthKnown ? static_cast<double>(frames) / sampleRate : 0.0;
    }
};

} // namespace audio

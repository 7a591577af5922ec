#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_error.h"
#include "audio/audio_info.h"
#include "audio/channel_choice.h"
#include "audio/held_signal.h"
#include "audio/resampler.h"
#include "audio/sample_level.h"
#include "audio/sound_file.h"

namespace audio {

// How the level is found before the first byte goes out. Either way it comes from the signal
// after resampling (see LevelGauge), and both give the same bytes.
enum class PeakPass {
    Reread, // measure in a first pass over the recording, then decode and resample it again
    Hold,   // keep the resampled signal (HeldSignal: memory, then an unnamed temporary file)
};

struct ConversionOptions {
    ChannelChoice channel = ChannelChoice::Mix;
    // The rate the samples were taken at, whatever the header says.
    std::optional<double> sampleRate;
    // nullptr: cleanResamplerQuality() for a fast recording whose first chunk is clean (see
    // bandOverNoiseDb), defaultResamplerQuality() for any other.
    const ResamplerQuality* quality = nullptr;
    PeakPass peakPass = PeakPass::Hold;
    // What a pipe's spool keeps in memory before a temporary file.
    std::size_t spoolMemoryLimit = SoundFile::kDefaultPipeMemoryLimit;
    // The same for the held signal: a 15-minute pass (8.6 million samples in 16 bits) stays in
    // memory, a longer one goes on in a temporary file.
    std::size_t heldMemoryLimit = kDefaultHeldMemoryLimit;
    static constexpr std::size_t kDefaultHeldMemoryLimit = 24u << 20;
    // Threads that resample pieces of a PCM file at once in the measuring pass (each output
    // sample is the same however the signal is cut); 0: up to 12, by the processors, for a
    // recording of two minutes or more.
    unsigned measuringThreads = 0;
};

// Any recording that libsndfile reads, as the stream tulma's engine takes: mono unsigned 8-bit
// samples about 128 at 9600 a second, pulled a piece at a time.
//
// The level is set so that the loudest sample after resampling just fits, a few outliers left
// out (LevelGauge::robustPeak): they are clipped. That needs the level before the first byte
// goes out: the first read runs the decoding, channel choice and resampling of the whole
// recording and measures it, a chunk at a time, each chunk through every step while it is in
// the cache (see PeakPass for what comes after). Memory stays at a few chunks whatever the
// length, besides the held signal's limit; a pipe is held in a spool first (see SoundFile).
class AudioConversion {
public:
    static constexpr std::size_t kChunkFrames = 8192;

    // `path` "-" is standard input. Opening reads only the header.
    static std::unique_ptr<AudioConversion>
    open(const std::string& path, const ConversionOptions& options, AudioError& error);
    // An open descriptor, which stays the caller's (a pipe, say).
    static std::unique_ptr<AudioConversion> openDescriptor(int fd, const ConversionOptions& options,
                                                           AudioError& error);

    const AudioInfo& info() const { return sound_->info(); }
    const SoundFile& sound() const { return *sound_; }
    // The rate the conversion takes the samples at: the override, or the header's.
    double sourceRate() const { return sourceRate_; }
    // About how many bytes the stream gives: the header's frames at 9600 a second.
    int64_t expectedSamples() const;

    struct PullResult {
        std::size_t count = 0; // bytes given; 0 with `failed` false: the end of the stream
        bool failed = false;   // see error()
    };
    // Up to `size` bytes of the stream. The first call runs the measuring pass. With
    // giveUnrounded(), `unrounded` receives each byte's sample before its rounding
    // (levelUnrounded), as many as there are bytes.
    PullResult read(uint8_t* into, std::size_t size, float* unrounded = nullptr);
    // Before the first read: every read gives the samples before their rounding too.
    void giveUnrounded() { giveUnrounded_ = true; }
    const AudioError& error() const { return error_; }

    // The loudest sample after resampling, and the figure the level comes from, once the first
    // read has measured them.
    float peak() const { return gauge_.peak(); }
    float levelPeak() const { return levelPeak_; }
    // The frames the first read decoded. Fewer than info().frames: the recording ends early,
    // cut short or damaged; the stream holds what came before. damage() then says why when the
    // decoder stopped on content it could not read ("flac decoder lost sync").
    int64_t framesDecoded() const { return framesDecoded_; }
    const std::string& damage() const { return damage_; }

private:
    AudioConversion() = default;
    static std::unique_ptr<AudioConversion>
    start(std::unique_ptr<SoundFile> sound, const ConversionOptions& options, AudioError& error);
    // Decodes, takes the channel and resamples the next chunk into resampled_; false at the
    // end of the signal (after the filter's tail) or on a failure.
    bool resampleNextChunk();
    // The next piece of the stream into pending_: from the held signal, or resampled again.
    bool nextPiece();
    bool measurePeak();
    // The measuring pass in pieces, one thread each, for a PCM file whose held signal fits in
    // memory: false when it does not apply or a piece found the file shorter than its header
    // (then the pass runs in one piece, from the start).
    bool measureInPieces();
    bool fail(AudioErrorKind kind, const std::string& message);
    const ResamplerQuality& chooseQuality(double rate);
    // tulma-synth's 48000 Hz recordings give figures of 14 dB at 10 dB signal-to-noise ratio and
    // 9 dB at 5 dB; the wider band gains from 10 dB up and loses at 5 dB and below (tulma-decode's
    // pictures in bench/audio_figures.py's table).
    static constexpr double kLeastCleanRate = 16000.0;
    static constexpr double kCleanBandOverNoiseDb = 11.5;

    enum class Phase { Unmeasured, Streaming, Ended, Failed };

    std::unique_ptr<SoundFile> sound_;
    std::string path_; // of a file opened by name, for the pieces' own readers
    ConversionOptions options_;
    std::unique_ptr<Resampler> resampler_;
    const ResamplerQuality* quality_ = nullptr; // the filter's, as chosen at the start
    struct FirstChunk {
        bool held = false; // read before the filter was made, and not read again
        SoundFile::FrameRead read;
        std::vector<float> frames;
        std::vector<int16_t> shorts;
    };
    FirstChunk first_;
    std::unique_ptr<HeldSignal> held_; // PeakPass::Hold only
    int64_t heldPosition_ = 0;
    float heldScale_ = 0.0f; // the 16-bit form's (0: floats), held or not
    ChannelChoice channel_ = ChannelChoice::Mix;
    double sourceRate_ = 0;
    Phase phase_ = Phase::Unmeasured;
    bool inputEnded_ = false;
    LevelGauge gauge_;
    float levelPeak_ = 0.0f;
    int64_t framesDecoded_ = 0;
    std::string damage_;
    EightBitLevel level_;
    std::vector<float> frames_, resampled_;
    std::vector<int16_t> shortFrames_, sixteen_;
    std::vector<uint8_t> pending_;
    bool giveUnrounded_ = false;
    std::vector<float> pendingUnrounded_; // pending_'s samples before their rounding
    std::size_t pendingStart_ = 0;
    AudioError error_;
};

} // namespace audio

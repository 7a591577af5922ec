#include "audio/audio_conversion.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "apt/apt_format.h"
#include "audio/band_noise.h"

namespace audio {

namespace {

// Containers whose PCM samples a decoder reaches by position, exactly.
bool seeksExactly(const AudioInfo& info) {
    for (const char* container : {"WAV", "AIFF", "AU ", "W64", "RF64", "CAF"}) {
        if (info.container.starts_with(container)) return true;
    }
    return false;
}

// One piece of the measuring pass: output samples [firstOutput, endOutput) of the 16-bit
// form, or from firstOutput to the end for the last, written straight into the held signal's
// room.
struct MeasuredPiece {
    int64_t firstOutput = 0;
    int64_t endOutput = -1;  // -1: to the end
    int16_t* into = nullptr; // its room in the held signal
    std::size_t room = 0;    // samples there
    std::size_t given = 0;   // samples written there
    LevelGauge gauge;        // of its samples
    int64_t firstFrame = 0;  // where it read from
    int64_t framesRead = 0;
    bool whole = false;        // all its samples are there
    std::string damage;        // the decoder's words where the last piece stopped on damage
    std::exception_ptr thrown; // what its thread threw (memory that ran out)
};

// What a piece past the first opens for itself: the file, and a filter as the first piece's.
struct PieceSource {
    const std::string& path;
    std::size_t spoolMemoryLimit;
    double rate;
    const ResamplerQuality& quality;
    int64_t frames; // that the first decoder sees
    ChannelChoice channel;
    float scale;
};

void measurePiece(SoundFile& sound, Resampler& resampler, ChannelChoice channel, float scale,
                  MeasuredPiece& piece) {
    piece.firstFrame = resampler.startAt(piece.firstOutput);
    if (piece.firstFrame > 0 && !sound.seek(piece.firstFrame)) return;
    const std::size_t chunk = AudioConversion::kChunkFrames;
    const int channels = sound.info().channels;
    std::vector<int16_t> frames(chunk * static_cast<std::size_t>(channels));
    std::vector<float> resampled;
    const bool isLast = piece.endOutput < 0;
    const std::size_t wanted =
        isLast ? 0 : static_cast<std::size_t>(piece.endOutput - piece.firstOutput);
    for (;;) {
        SoundFile::FrameRead read = sound.read(frames.data(), chunk);
        if (read.failed) return;
        piece.framesRead += static_cast<int64_t>(read.frames);
        resampled.clear();
        if (read.frames > 0) {
            takeChannel(frames.data(), read.frames, channels, channel,
                        resampler.inputRoom(read.frames));
            resampler.commit(read.frames, resampled);
        }
        const bool ended = read.frames == 0 || read.damaged;
        if (ended && isLast) {
            resampler.finish(resampled);
            if (read.damaged) piece.damage = sound.lastError();
        }
        // A piece before the last takes its own samples alone; the last, all that come.
        std::span<const float> taken(resampled);
        if (!isLast) taken = taken.first(std::min(taken.size(), wanted - piece.given));
        const std::size_t here = std::min(taken.size(), piece.room - piece.given);
        int16_t* const at = piece.into + piece.given;
        toSixteenBits(taken.first(here), scale, at);
        piece.gauge.add(std::span<const int16_t>(at, here));
        piece.given += here;
        // More than the header's length gives, by far: the one-piece pass takes it as it is.
        if (here < taken.size()) return;
        if (!isLast && piece.given == wanted) {
            piece.whole = true;
            return;
        }
        if (ended) {
            piece.whole = isLast;
            return;
        }
    }
}

// A piece measured with a decoder and a filter of its own; a file that cannot be opened again,
// or opens at another length, leaves the piece not whole.
void measureOwnPiece(const PieceSource& source, MeasuredPiece& piece) {
    try {
        AudioError ignored;
        std::unique_ptr<SoundFile> sound =
            SoundFile::open(source.path, ignored, source.spoolMemoryLimit);
        auto resampler = Resampler::create(source.rate, apt::kSampleRate, source.quality);
        if (!sound || !resampler || sound->info().frames != source.frames) return;
        measurePiece(*sound, **resampler, source.channel, source.scale, piece);
    } catch (...) {
        piece.whole = false;
        piece.thrown = std::current_exception();
    }
}

} // namespace

std::unique_ptr<AudioConversion> AudioConversion::open(const std::string& path,
                                                       const ConversionOptions& options,
                                                       AudioError& error) {
    std::unique_ptr<SoundFile> sound = SoundFile::open(path, error, options.spoolMemoryLimit);
    std::unique_ptr<AudioConversion> conversion =
        sound ? start(std::move(sound), options, error) : nullptr;
    if (conversion && path != "-") conversion->path_ = path;
    return conversion;
}

std::unique_ptr<AudioConversion>
AudioConversion::openDescriptor(int fd, const ConversionOptions& options, AudioError& error) {
    std::unique_ptr<SoundFile> sound =
        SoundFile::openDescriptor(fd, error, options.spoolMemoryLimit);
    return sound ? start(std::move(sound), options, error) : nullptr;
}

// A recording fast enough to show its noise above the band, whose first chunk stands clean above
// it, is converted with the wider pass band; any other with the default. The first chunk is read
// again after the figure, or, from a pipe read as it comes, kept for the first read.
const ResamplerQuality& AudioConversion::chooseQuality(double rate) {
    if (rate < kLeastCleanRate) return defaultResamplerQuality();
    const int channels = sound_->info().channels;
    const std::size_t samples = kChunkFrames * static_cast<std::size_t>(channels);
    std::vector<float> mono;
    if (sound_->fitsSixteenBits()) {
        first_.shorts.resize(samples);
        first_.read = sound_->read(first_.shorts.data(), kChunkFrames);
        mono.resize(first_.read.frames);
        if (!first_.read.failed)
            takeChannel(first_.shorts.data(), first_.read.frames, channels, channel_, mono.data());
    } else {
        first_.frames.resize(samples);
        first_.read = sound_->read(first_.frames.data(), kChunkFrames);
        mono.resize(first_.read.frames);
        if (!first_.read.failed)
            takeChannel(first_.frames.data(), first_.read.frames, channels, channel_, mono.data());
    }
    first_.held = sound_->streamed() || !sound_->rewind();
    if (first_.read.failed) return defaultResamplerQuality();
    return bandOverNoiseDb(mono, rate) >= kCleanBandOverNoiseDb ? cleanResamplerQuality()
                                                                : defaultResamplerQuality();
}

std::unique_ptr<AudioConversion> AudioConversion::start(std::unique_ptr<SoundFile> sound,
                                                        const ConversionOptions& options,
                                                        AudioError& error) {
    double rate = options.sampleRate.value_or(sound->info().sampleRate);
    if (!(rate > 0) || !std::isfinite(rate)) {
        error = {AudioErrorKind::BadSampleRate,
                 "the sample rate must be a positive number of samples a second"};
        return nullptr;
    }
    std::unique_ptr<AudioConversion> conversion(new AudioConversion());
    conversion->sound_ = std::move(sound);
    conversion->channel_ = options.channel;
    conversion->options_ = options;
    conversion->sourceRate_ = rate;
    const ResamplerQuality& quality =
        options.quality ? *options.quality : conversion->chooseQuality(rate);
    conversion->quality_ = &quality;
    auto resampler = Resampler::create(rate, apt::kSampleRate, quality);
    if (!resampler) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%g", rate);
        error = {AudioErrorKind::Resampler, std::string("cannot resample from ") + figure +
                                                " Hz: " + resampler.error().message};
        return nullptr;
    }
    conversion->resampler_ = std::move(*resampler);
    const int channels = conversion->sound_->info().channels;
    const std::size_t samples = kChunkFrames * static_cast<std::size_t>(channels);
    // A sample of 16 bits or fewer lies within full scale, and the filter gives at most its
    // largest gain times that.
    if (conversion->sound_->fitsSixteenBits())
        conversion->heldScale_ = 32767.0f / conversion->resampler_->largestGain();
    conversion->gauge_ = LevelGauge(conversion->heldScale_);
    if (options.peakPass == PeakPass::Hold) {
        // A header's length, where it gives one, sets the room kept at the start.
        const int64_t expected =
            conversion->info().lengthKnown ? conversion->expectedSamples() + 16 : 0;
        conversion->held_ =
            std::make_unique<HeldSignal>(conversion->heldScale_, options.heldMemoryLimit, expected);
    }
    if (conversion->sound_->fitsSixteenBits()) {
        conversion->shortFrames_.resize(samples);
    } else {
        conversion->frames_.resize(samples);
    }
    return conversion;
}

int64_t AudioConversion::expectedSamples() const {
    return std::llround(static_cast<double>(info().frames) * apt::kSampleRate / sourceRate_);
}

bool AudioConversion::fail(AudioErrorKind kind, const std::string& message) {
    error_ = {kind, message};
    phase_ = Phase::Failed;
    return false;
}

bool AudioConversion::resampleNextChunk() {
    resampled_.clear();
    while (resampled_.empty()) {
        if (inputEnded_) return false;
        const bool shorts = !shortFrames_.empty();
        SoundFile::FrameRead read;
        if (first_.held) {
            // The chunk the filter was chosen by, from a pipe that cannot go back.
            read = first_.read;
            if (shorts) shortFrames_.swap(first_.shorts);
            if (!shorts) frames_.swap(first_.frames);
            first_ = {};
        } else {
            read = shorts ? sound_->read(shortFrames_.data(), kChunkFrames)
                          : sound_->read(frames_.data(), kChunkFrames);
        }
        if (read.failed) return fail(AudioErrorKind::ReadFailed, sound_->lastError());
        if (phase_ == Phase::Unmeasured) {
            framesDecoded_ += static_cast<int64_t>(read.frames);
            if (read.damaged) damage_ = sound_->lastError();
        }
        if (read.frames > 0) {
            // Straight into the filter's input.
            float* mono = resampler_->inputRoom(read.frames);
            if (shorts) {
                takeChannel(shortFrames_.data(), read.frames, info().channels, channel_, mono);
            } else {
                takeChannel(frames_.data(), read.frames, info().channels, channel_, mono);
            }
            resampler_->commit(read.frames, resampled_);
        }
        // The end, or content the decoder cannot read past: both passes stop at the same frame.
        if (read.frames == 0 || read.damaged) {
            inputEnded_ = true;
            resampler_->finish(resampled_);
            return !resampled_.empty();
        }
    }
    return true;
}

bool AudioConversion::measureInPieces() {
    if (!info().lengthKnown) return false;
    const int64_t expected = expectedSamples();
    constexpr int64_t kLeastPiece = 60 * 9600; // a minute of output: shorter ones are quick anyway
    unsigned threads = options_.measuringThreads;
    if (threads == 0) {
        // Up to twelve pieces at once: with each piece's file and filter opened in its own
        // thread, tulma-decode takes a 15-minute 11025 Hz pass in 2 ms less than with eight
        // (46 against 48 ms); sixteen gain nothing more.
        threads = std::clamp(std::thread::hardware_concurrency(), 1u, 12u);
        threads = static_cast<unsigned>(std::min<int64_t>(threads, expected / kLeastPiece));
    }
    // Pieces of two blocks or more.
    threads = static_cast<unsigned>(
        std::min<int64_t>(threads, expected / (2 * static_cast<int64_t>(LevelGauge::kBlock))));
    // A file read in place (not a pipe, nor a named one read as it comes) whose header's length
    // holds.
    if (threads < 2 || !held_ || first_.held || !held_->sixteenBits() || path_.empty() ||
        sound_->spooled() || sound_->streamed() || !seeksExactly(info()) ||
        static_cast<double>(expected) * 2.2 > static_cast<double>(options_.heldMemoryLimit)) {
        return false;
    }
    // Pieces on the gauge's blocks, so that its blocks are those of the whole signal; each
    // writes its samples in its part of the held signal's room, which leaves the last some to
    // spare (the header's length gives the samples to within one).
    const std::size_t roomSamples = static_cast<std::size_t>(expected) + kChunkFrames;
    std::span<int16_t> room = held_->sixteenBitRoom(roomSamples);
    if (room.empty()) return false;
    std::vector<MeasuredPiece> pieces(threads);
    for (MeasuredPiece& piece : pieces) piece.gauge = LevelGauge(heldScale_);
    const int64_t block = static_cast<int64_t>(LevelGauge::kBlock);
    for (unsigned k = 1; k < threads; ++k) {
        pieces[k].firstOutput = expected * k / threads / block * block;
        pieces[k - 1].endOutput = pieces[k].firstOutput;
    }
    for (unsigned k = 0; k < threads; ++k) {
        const std::size_t first = static_cast<std::size_t>(pieces[k].firstOutput);
        pieces[k].into = room.data() + first;
        pieces[k].room = k + 1 < threads ? static_cast<std::size_t>(pieces[k].endOutput) - first
                                         : roomSamples - first;
    }
    // Each piece past the first reads with a decoder and a filter of its own, opened and made
    // in its own thread (the filter's design and the header's reading side by side); one that
    // cannot be opened, or sees another length, leaves its piece unmeasured. Where a busy
    // system gives no more threads, the pieces left are measured here: the same samples either
    // way.
    const PieceSource source{
        path_,     options_.spoolMemoryLimit, sourceRate_, *quality_, info().frames, channel_,
        heldScale_};
    std::vector<std::thread> workers;
    std::vector<unsigned> here;
    for (unsigned k = 1; k < threads; ++k) {
        try {
            workers.emplace_back(measureOwnPiece, std::cref(source), std::ref(pieces[k]));
        } catch (const std::system_error&) {
            here.push_back(k);
        }
    }
    measurePiece(*sound_, *resampler_, channel_, heldScale_, pieces[0]);
    for (unsigned k : here) measureOwnPiece(source, pieces[k]);
    for (std::thread& worker : workers) worker.join();
    // Memory that ran out in a thread is told as it is here.
    for (MeasuredPiece& piece : pieces) {
        if (piece.thrown) std::rethrow_exception(piece.thrown);
    }
    bool whole =
        std::all_of(pieces.begin(), pieces.end(), [](const MeasuredPiece& p) { return p.whole; });
    LevelGauge gauge = std::move(pieces[0].gauge);
    for (unsigned k = 1; whole && k < threads; ++k) whole = gauge.add(pieces[k].gauge);
    const MeasuredPiece& last = pieces.back();
    held_->keep(whole ? static_cast<std::size_t>(last.firstOutput) + last.given : 0);
    if (!whole) {
        // The file ends before its header says (or goes on far past it): the one-piece pass
        // finds where, from the start.
        if (!sound_->rewind())
            return fail(AudioErrorKind::ReadFailed,
                        "cannot go back to the start: " + sound_->lastError());
        resampler_->restart();
        return false;
    }
    gauge_ = std::move(gauge);
    framesDecoded_ = last.firstFrame + last.framesRead;
    damage_ = last.damage;
    inputEnded_ = true;
    return true;
}

bool AudioConversion::measurePeak() {
    if (measureInPieces()) {
        levelPeak_ = gauge_.robustPeak();
        level_ = levelForPeak(levelPeak_);
        phase_ = Phase::Streaming;
        return true;
    }
    if (phase_ == Phase::Failed) return false;
    while (resampleNextChunk()) {
        tulma::Result<void, AudioError> appended;
        if (heldScale_ > 0.0f) {
            sixteen_.resize(resampled_.size());
            toSixteenBits(resampled_, heldScale_, sixteen_.data());
            gauge_.add(std::span<const int16_t>(sixteen_));
            if (held_) appended = held_->append(std::span<const int16_t>(sixteen_));
        } else {
            gauge_.add(std::span<const float>(resampled_));
            if (held_) appended = held_->append(std::span<const float>(resampled_));
        }
        if (!appended) return fail(appended.error().kind, appended.error().message);
    }
    if (phase_ == Phase::Failed) return false;
    if (!held_) {
        if (!sound_->rewind())
            return fail(AudioErrorKind::ReadFailed,
                        "cannot go back to the start: " + sound_->lastError());
        resampler_->restart();
        inputEnded_ = false;
    }
    levelPeak_ = gauge_.robustPeak();
    level_ = levelForPeak(levelPeak_);
    phase_ = Phase::Streaming;
    return true;
}

bool AudioConversion::nextPiece() {
    const bool sixteen = heldScale_ > 0.0f;
    std::span<const int16_t> shorts;
    std::span<const float> floats;
    if (held_) {
        if (sixteen) {
            sixteen_.resize(kChunkFrames);
            auto piece = held_->read(heldPosition_, sixteen_);
            if (!piece) return fail(piece.error().kind, piece.error().message);
            shorts = *piece;
        } else {
            resampled_.resize(kChunkFrames);
            auto piece = held_->read(heldPosition_, resampled_);
            if (!piece) return fail(piece.error().kind, piece.error().message);
            floats = *piece;
        }
    } else {
        if (!resampleNextChunk()) return false;
        floats = resampled_;
        if (sixteen) {
            // The form the held signal has, so that both passes give the same bytes.
            sixteen_.resize(resampled_.size());
            toSixteenBits(resampled_, heldScale_, sixteen_.data());
            shorts = sixteen_;
        }
    }
    const std::size_t count = sixteen ? shorts.size() : floats.size();
    if (count == 0) return false;
    pending_.resize(count);
    if (sixteen) {
        quantize(shorts, heldScale_, level_, pending_.data());
    } else {
        quantize(floats, level_, pending_.data());
    }
    if (giveUnrounded_) {
        pendingUnrounded_.resize(count);
        if (sixteen) {
            levelUnrounded(shorts, heldScale_, level_, pendingUnrounded_.data());
        } else {
            levelUnrounded(floats, level_, pendingUnrounded_.data());
        }
    }
    pendingStart_ = 0;
    return true;
}

AudioConversion::PullResult AudioConversion::read(uint8_t* into, std::size_t size,
                                                  float* unrounded) {
    if (phase_ == Phase::Unmeasured && !measurePeak()) return {0, true};
    std::size_t given = 0;
    while (given < size) {
        if (pendingStart_ == pending_.size()) {
            if (phase_ != Phase::Streaming) break;
            if (!nextPiece()) {
                if (phase_ == Phase::Failed) break;
                phase_ = Phase::Ended;
                break;
            }
        }
        std::size_t count = std::min(size - given, pending_.size() - pendingStart_);
        std::memcpy(into + given, pending_.data() + pendingStart_, count);
        if (unrounded) {
            std::memcpy(unrounded + given, pendingUnrounded_.data() + pendingStart_,
                        count * sizeof(float));
        }
        pendingStart_ += count;
        given += count;
    }
    // Bytes already given are told first; the failure comes with the next call.
    return {given, given == 0 && phase_ == Phase::Failed};
}

} // namespace audio

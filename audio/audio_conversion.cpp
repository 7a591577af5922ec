#include "audio/audio_conversion.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apt/apt_format.h"

std::unique_ptr<AudioConversion> AudioConversion::open(const std::string& path, const ConversionOptions& options,
                                                       AudioError& error) {
    std::unique_ptr<SoundFile> sound = SoundFile::open(path, error, options.spoolMemoryLimit);
    return sound ? start(std::move(sound), options, error) : nullptr;
}

std::unique_ptr<AudioConversion> AudioConversion::openDescriptor(int fd, const ConversionOptions& options,
                                                                 AudioError& error) {
    std::unique_ptr<SoundFile> sound = SoundFile::openDescriptor(fd, error, options.spoolMemoryLimit);
    return sound ? start(std::move(sound), options, error) : nullptr;
}

std::unique_ptr<AudioConversion> AudioConversion::start(std::unique_ptr<SoundFile> sound,
                                                        const ConversionOptions& options, AudioError& error) {
    double rate = options.sampleRate.value_or(sound->info().sampleRate);
    if (!(rate > 0) || !std::isfinite(rate)) {
        error = {AudioErrorKind::BadSampleRate, "the sample rate must be a positive number of samples a second"};
        return nullptr;
    }
    const ResamplerQuality& quality = options.quality ? *options.quality : defaultResamplerQuality();
    auto resampler = Resampler::create(rate, apt::kSampleRate, quality);
    if (!resampler) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%g", rate);
        error = {AudioErrorKind::Resampler, std::string("cannot resample from ") + figure + " Hz: " + resampler.error().message};
        return nullptr;
    }
    std::unique_ptr<AudioConversion> conversion(new AudioConversion());
    conversion->sound_ = std::move(sound);
    conversion->resampler_ = std::move(*resampler);
    conversion->channel_ = options.channel;
    conversion->sourceRate_ = rate;
    const int channels = conversion->sound_->info().channels;
    const std::size_t samples = kChunkFrames * static_cast<std::size_t>(channels);
    // A sample of 16 bits or fewer lies within full scale, and the filter gives at most its
    // largest gain times that.
    if (conversion->sound_->fitsSixteenBits()) conversion->heldScale_ = 32767.0f / conversion->resampler_->largestGain();
    conversion->gauge_ = LevelGauge(conversion->heldScale_);
    if (options.peakPass == PeakPass::Hold) {
        conversion->held_ = std::make_unique<HeldSignal>(conversion->heldScale_, options.heldMemoryLimit,
                                                         conversion->expectedSamples() + 16);
    }
    if (conversion->sound_->fitsSixteenBits()) {
        conversion->shortFrames_.resize(samples);
    } else {
        conversion->frames_.resize(samples);
    }
    conversion->mono_.resize(kChunkFrames);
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
        SoundFile::FrameRead read = shorts ? sound_->read(shortFrames_.data(), kChunkFrames)
                                           : sound_->read(frames_.data(), kChunkFrames);
        if (read.failed) return fail(AudioErrorKind::ReadFailed, sound_->lastError());
        if (phase_ == Phase::Unmeasured) {
            framesDecoded_ += static_cast<int64_t>(read.frames);
            if (read.damaged) damage_ = sound_->lastError();
        }
        if (read.frames > 0) {
            if (shorts) {
                takeChannel(shortFrames_.data(), read.frames, info().channels, channel_, mono_.data());
            } else {
                takeChannel(frames_.data(), read.frames, info().channels, channel_, mono_.data());
            }
            resampler_->process({mono_.data(), read.frames}, resampled_);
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

bool AudioConversion::measurePeak() {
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
        if (!sound_->rewind()) return fail(AudioErrorKind::ReadFailed, "cannot go back to the start: " + sound_->lastError());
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
    pendingStart_ = 0;
    return true;
}

AudioConversion::PullResult AudioConversion::read(uint8_t* into, std::size_t size) {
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
        pendingStart_ += count;
        given += count;
    }
    // Bytes already given are told first; the failure comes with the next call.
    return {given, given == 0 && phase_ == Phase::Failed};
}

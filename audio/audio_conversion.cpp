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
    std::string reason;
    const ResamplerQuality& quality = options.quality ? *options.quality : defaultResamplerQuality();
    std::unique_ptr<Resampler> resampler = Resampler::create(rate, apt::kSampleRate, quality, reason);
    if (!resampler) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%g", rate);
        error = {AudioErrorKind::Resampler, std::string("cannot resample from ") + figure + " Hz: " + reason};
        return nullptr;
    }
    std::unique_ptr<AudioConversion> conversion(new AudioConversion());
    conversion->sound_ = std::move(sound);
    conversion->resampler_ = std::move(resampler);
    conversion->channel_ = options.channel;
    conversion->sourceRate_ = rate;
    if (options.peakPass == PeakPass::Hold) conversion->held_ = std::make_unique<ByteSpool>(options.spoolMemoryLimit);
    const int channels = conversion->sound_->info().channels;
    const std::size_t samples = kChunkFrames * static_cast<std::size_t>(channels);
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
    std::string reason;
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
            if (!resampler_->process({mono_.data(), read.frames}, resampled_, reason)) {
                return fail(AudioErrorKind::Resampler, reason);
            }
        }
        // The end, or content the decoder cannot read past: both passes stop at the same frame.
        if (read.frames == 0 || read.damaged) {
            inputEnded_ = true;
            if (!resampler_->finish(resampled_, reason)) return fail(AudioErrorKind::Resampler, reason);
            return !resampled_.empty();
        }
    }
    return true;
}

bool AudioConversion::measurePeak() {
    std::string reason;
    while (resampleNextChunk()) {
        peak_ = peakOf(resampled_, peak_);
        if (held_ && !held_->append(reinterpret_cast<const uint8_t*>(resampled_.data()),
                                    resampled_.size() * sizeof(float), reason)) {
            return fail(AudioErrorKind::TemporaryFile, "cannot hold the resampled signal in a temporary file: " + reason);
        }
    }
    if (phase_ == Phase::Failed) return false;
    if (!held_) {
        if (!sound_->rewind()) return fail(AudioErrorKind::ReadFailed, "cannot go back to the start: " + sound_->lastError());
        resampler_->restart();
        inputEnded_ = false;
    }
    level_ = levelForPeak(peak_);
    phase_ = Phase::Streaming;
    return true;
}

bool AudioConversion::nextPiece() {
    if (!held_) return resampleNextChunk();
    resampled_.resize(kChunkFrames);
    int64_t bytes = held_->readAt(heldPosition_, reinterpret_cast<uint8_t*>(resampled_.data()),
                                  resampled_.size() * sizeof(float));
    if (bytes < 0) return fail(AudioErrorKind::ReadFailed, std::string("cannot read the held signal back: ") + std::strerror(errno));
    heldPosition_ += bytes;
    resampled_.resize(static_cast<std::size_t>(bytes) / sizeof(float));
    return !resampled_.empty();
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
            pending_.resize(resampled_.size());
            quantize(resampled_, level_, pending_.data());
            pendingStart_ = 0;
        }
        std::size_t count = std::min(size - given, pending_.size() - pendingStart_);
        std::memcpy(into + given, pending_.data() + pendingStart_, count);
        pendingStart_ += count;
        given += count;
    }
    // Bytes already given are told first; the failure comes with the next call.
    return {given, given == 0 && phase_ == Phase::Failed};
}

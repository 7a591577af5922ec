#include "audio/resampler.h"

#include <cmath>
#include <soxr.h>

namespace {

// Measured by bench/audio_figures.py: the picture each set-up gives through tulma (correlation
// with the truth, 48 kHz and 11025 Hz, clean and noisy, and a random picture) and its time.
// SOXR_LQ scored best on every recording: its passband (0 dB to 0.68 of the 4.8 kHz Nyquist
// frequency, rolling off to it) keeps less of the noise and of the pair demodulator's ripple
// than the wider ones, and its filter is short. Quick cubic interpolation lets noise alias in.
constexpr ResamplerQuality kQualities[] = {
    {"low", SOXR_LQ, 0.0},
    {"quick", SOXR_QQ, 0.0},
    {"medium", SOXR_MQ, 0.0},
    {"16-bit", SOXR_16_BITQ, 0.0},
    {"16-bit-95", SOXR_16_BITQ, 0.95},
    {"16-bit-steep", SOXR_16_BITQ | SOXR_STEEP_FILTER, 0.0},
    {"high", SOXR_HQ, 0.0},
    {"high-steep", SOXR_HQ | SOXR_STEEP_FILTER, 0.0},
    {"very-high", SOXR_VHQ, 0.0},
};

} // namespace

std::span<const ResamplerQuality> resamplerQualities() { return kQualities; }

const ResamplerQuality& defaultResamplerQuality() { return kQualities[0]; }

const ResamplerQuality* findResamplerQuality(std::string_view name) {
    for (const ResamplerQuality& quality : kQualities) {
        if (quality.name == name) return &quality;
    }
    return nullptr;
}

std::unique_ptr<Resampler> Resampler::create(double inputRate, double outputRate,
                                             const ResamplerQuality& quality, std::string& error) {
    soxr_quality_spec_t qualitySpec = soxr_quality_spec(quality.recipe, 0);
    if (quality.passbandEnd > 0) qualitySpec.passband_end = quality.passbandEnd;
    soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_runtime_spec_t runtimeSpec = soxr_runtime_spec(1);
    soxr_error_t failure = nullptr;
    std::unique_ptr<Resampler> resampler(new Resampler());
    resampler->soxr_ = soxr_create(inputRate, outputRate, 1, &failure, &ioSpec, &qualitySpec, &runtimeSpec);
    if (!resampler->soxr_ || failure) {
        error = failure ? failure : "libsoxr could not be set up";
        return nullptr;
    }
    resampler->ratio_ = outputRate / inputRate;
    return resampler;
}

Resampler::~Resampler() {
    if (soxr_) soxr_delete(soxr_);
}

bool Resampler::run(const float* input, std::size_t count, std::vector<float>& output, std::string& error) {
    std::size_t used = 0;
    for (;;) {
        std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(count - used) * ratio_)) + 256;
        std::size_t start = output.size();
        output.resize(start + room);
        std::size_t taken = 0, given = 0;
        soxr_error_t failure = soxr_process(soxr_, input ? input + used : nullptr, count - used, &taken,
                                            output.data() + start, room, &given);
        output.resize(start + given);
        if (failure) {
            error = failure;
            return false;
        }
        used += taken;
        // Input: done once all of it is taken. The end: done once nothing more comes.
        if (input ? used == count : given == 0) return true;
    }
}

bool Resampler::process(std::span<const float> input, std::vector<float>& output, std::string& error) {
    if (input.empty()) return true;
    return run(input.data(), input.size(), output, error);
}

bool Resampler::finish(std::vector<float>& output, std::string& error) {
    return run(nullptr, 0, output, error);
}

void Resampler::restart() { soxr_clear(soxr_); }

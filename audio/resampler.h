#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A libsoxr set-up: its recipe (quality, phase and steepness bits) and, where set, the end of
// the passband as a share of the output's Nyquist frequency (0 keeps the recipe's own).
struct ResamplerQuality {
    std::string_view name;
    unsigned long recipe;
    double passbandEnd;
};

// The set-ups that were measured against each other; the first is the default.
std::span<const ResamplerQuality> resamplerQualities();
const ResamplerQuality& defaultResamplerQuality();
const ResamplerQuality* findResamplerQuality(std::string_view name);

// A streaming mono resampler over libsoxr, float samples in and out.
class Resampler {
public:
    static std::unique_ptr<Resampler> create(double inputRate, double outputRate,
                                             const ResamplerQuality& quality, std::string& error);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Takes all of `input` and appends what it gives to `output`.
    bool process(std::span<const float> input, std::vector<float>& output, std::string& error);
    // At the end of the input: appends what the filter still holds.
    bool finish(std::vector<float>& output, std::string& error);
    // Ready for the same signal from its start.
    void restart();

private:
    Resampler() = default;
    bool run(const float* input, std::size_t count, std::vector<float>& output, std::string& error);

    struct soxr* soxr_ = nullptr;
    double ratio_ = 1.0;
};

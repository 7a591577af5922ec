#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "audio/audio_error.h"
#include "audio/filter_kernel.h"
#include "result/result.h"

namespace audio {

// A low-pass filter for the resampler, a Kaiser-windowed sinc: its cutoff (the -6 dB point),
// the width of its transition band around the cutoff and the stop band's attenuation. The
// figures are those of a 9600 Hz output from a faster recording; from a slower one they are
// scaled by its rate over 9600, so that the filter keeps below the input's Nyquist frequency.
struct ResamplerQuality {
    std::string_view name;
    double cutoffHz;
    double transitionHz;
    double attenuationDb;
};

// The set-ups that were measured against each other (bench/audio_figures.py); the first is the
// default.
std::span<const ResamplerQuality> resamplerQualities();
const ResamplerQuality& defaultResamplerQuality();
// The wider pass band that a clean fast recording is converted with (its filter takes the
// subcarrier's upper sideband whole; on a noisy one it would let in more noise).
const ResamplerQuality& cleanResamplerQuality();
const ResamplerQuality* findResamplerQuality(std::string_view name);

// The phases of the filter for one pair of rates. A rate whose ratio to the output's is a
// fraction of few enough phases (11025 Hz: 128, 44100 Hz: 32, 48000 Hz: 1) is resampled at
// exactly that ratio; any other at the nearest of 1024 phases (or fewer for a long filter).
struct FilterBank {
    std::vector<float> coefficients;
    FilterBankView view; // over coefficients
};

tulma::Result<FilterBank, AudioError> designFilterBank(double inputRate, double outputRate,
                                                       const ResamplerQuality& quality);

// A streaming mono resampler: float samples in and out. Output sample n stands at input time
// n * inputRate / outputRate; the filter is centred on it, so the output neither leads nor lags.
class Resampler {
public:
    static tulma::Result<std::unique_ptr<Resampler>, AudioError>
    create(double inputRate, double outputRate, const ResamplerQuality& quality);

    // Takes all of `input` and appends what it gives to `output`.
    void process(std::span<const float> input, std::vector<float>& output);
    // The same without a copy: room for `count` samples, written there, then taken by commit.
    float* inputRoom(std::size_t count);
    void commit(std::size_t count, std::vector<float>& output);
    // At the end of the input: appends the samples whose instants lie within it.
    void finish(std::vector<float>& output);
    // Ready for the same signal from its start.
    void restart();
    // Ready to give output sample `output` first, as if the signal before it had been taken:
    // the input frame to feed from (the window of that sample starts there, or at the start).
    int64_t startAt(int64_t output);

    std::size_t taps() const { return bank_.view.taps; }
    // The largest sum of magnitudes of a phase's coefficients: no output sample is louder than
    // this times the loudest input sample.
    float largestGain() const { return largestGain_; }

private:
    explicit Resampler(FilterBank bank);
    void run(std::vector<float>& output);

    FilterBank bank_;
    float largestGain_ = 1.0f;
    std::vector<float> input_; // the window's history, then the samples not yet filtered
    std::size_t filled_ = 0;   // of input_
    FilterPosition position_;
    int64_t inputSamples_ = 0;  // taken since the start
    int64_t outputSamples_ = 0; // given since the start
    int64_t consumed_ = 0;      // input samples dropped from the front of input_
};

} // namespace audio

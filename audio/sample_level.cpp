/*
 * Measures how loud a signal is, turns that peak into a gain, and applies the gain to give samples
 * centred on 128, as bytes or as unrounded floats. A LevelGauge is fed first, in as many pieces as
 * the caller likes, and keeps one peak per block; a peak read from it goes to levelForPeak, whose
 * gain the conversions then take. Gauge peaks are divided by its scale when read, and the 16-bit
 * conversions divide the gain by theirs, so one level serves both sample forms.
 */
#include "audio/sample_level.h"

#include "audio/filter_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace audio {

namespace {
constexpr float kCentre = 128.0f;
constexpr float kLargestStep = 127.0f; // 128 + 127 = 255 and 128 - 127 = 1: both sides alike

// Clipped alike on both sides (an outlier beyond the level), and written so that a NaN ends at
// the bottom rather than in an undefined conversion, in the form of the processor's min and max.
float withinBytes(float value) {
    value = value > 1.0f ? value : 1.0f;
    return value < 255.0f ? value : 255.0f;
}

uint8_t toByte(float value) { return static_cast<uint8_t>(withinBytes(value)); }

// The largest magnitude; a NaN is passed over (no comparison with it holds).
float loudest(std::span<const float> samples) {
    float peak = 0.0f;
    for (float sample : samples) {
        const float magnitude = std::fabs(sample);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

float loudest(std::span<const int16_t> samples) {
    int32_t peak = 0;
    // Widened before abs, since the magnitude of -32768 does not fit 16 bits.
    for (int16_t sample : samples) peak = std::max(peak, std::abs(int32_t{sample}));
    return static_cast<float>(peak);
}
} // namespace

template <typename Sample>
void LevelGauge::addBlocks(std::span<const Sample> samples) {
    while (!samples.empty()) {
        // Fills the open block first, so block borders do not depend on how the signal is cut up:
        // with 1000 samples already open, a piece of 1500 is taken as 24, 1024 and 452.
        const std::size_t take = std::min(kBlock - openCount_, samples.size());
        openPeak_ = std::max(openPeak_, loudest(samples.first(take)));
        openCount_ += take;
        samples = samples.subspan(take);
        if (openCount_ == kBlock) {
            blockPeaks_.push_back(openPeak_);
            openPeak_ = 0.0f;
            openCount_ = 0;
        }
    }
}

void LevelGauge::add(std::span<const float> samples) { addBlocks(samples); }

void LevelGauge::add(std::span<const int16_t> samples) { addBlocks(samples); }

// Both gauges must measure the same sample form, as the peaks are joined without conversion. The
// other's open block becomes this one's, so adding can go on from there.
bool LevelGauge::add(const LevelGauge& following) {
    if (openCount_ != 0) return false;
    blockPeaks_.insert(blockPeaks_.end(), following.blockPeaks_.begin(),
                       following.blockPeaks_.end());
    openPeak_ = following.openPeak_;
    openCount_ = following.openCount_;
    return true;
}

float LevelGauge::peak() const {
    float peak = openPeak_;
    for (float block : blockPeaks_) peak = std::max(peak, block);
    return scale_ > 0.0f ? peak / scale_ : peak;
}

// Works on a copy because nth_element reorders it. A block not yet whole counts as a block here.
float LevelGauge::robustPeak() const {
    std::vector<float> peaks = blockPeaks_;
    if (openCount_ > 0) peaks.push_back(openPeak_);
    // Also the index of the figure in descending order: 5000 blocks give 2 + 5 = 7, the eighth
    // loudest. With two blocks or fewer the index would lie past the end, so the plain peak is
    // given.
    const std::size_t outliers = kLeastOutliers + peaks.size() / kOutlierShare;
    if (outliers >= peaks.size()) return peak();
    auto figure = peaks.begin() + static_cast<std::ptrdiff_t>(outliers);
    std::nth_element(peaks.begin(), figure, peaks.end(), std::greater<float>());
    return scale_ > 0.0f ? *figure / scale_ : *figure;
}

// A peak of 0.5 gives a gain of 254, which takes a sample of 0.5 to 128 + 127 = 255.
EightBitLevel levelForPeak(float peak) {
    // Digital silence (or a peak that is no number) stays at the centre, and so does a peak so
    // faint that its gain is no float (denormals among them).
    if (!(peak > 0.0f) || !std::isfinite(peak)) return {0.0f};
    const float gain = kLargestStep / peak;
    return {std::isfinite(gain) ? gain : 0.0f};
}

void quantize(std::span<const float> samples, EightBitLevel level, uint8_t* into) {
    // The added half makes the truncating cast round to nearest: 0.6 of a step below the centre is
    // 127.9, hence 127.
    for (std::size_t i = 0; i < samples.size(); ++i)
        into[i] = toByte(samples[i] * level.gain + (kCentre + 0.5f));
}

namespace {
// Must be inlined: only then is the loop compiled for the instruction set of the function that
// calls it.
[[gnu::always_inline]] inline void quantizeLoop(std::span<const int16_t> samples, float gain,
                                                uint8_t* into) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        into[i] = toByte(static_cast<float>(samples[i]) * gain + (kCentre + 0.5f));
    }
}
} // namespace

void quantizePlain(std::span<const int16_t> samples, float gain, uint8_t* into) {
    quantizeLoop(samples, gain, into);
}

// May run only on a processor with AVX2; quantize checks that before calling it.
__attribute__((target("avx2"))) void quantizeAvx2(std::span<const int16_t> samples, float gain,
                                                  uint8_t* into) {
    quantizeLoop(samples, gain, into);
}

// No half is added, as nothing is truncated: 0.3 of a step above the centre stays 128.3.
void levelUnrounded(std::span<const float> samples, EightBitLevel level, float* into) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        into[i] = withinBytes(samples[i] * level.gain + kCentre);
}

namespace {
[[gnu::always_inline]] inline void unroundedLoop(std::span<const int16_t> samples, float gain,
                                                 float* into) {
    for (std::size_t i = 0; i < samples.size(); ++i)
        into[i] = withinBytes(static_cast<float>(samples[i]) * gain + kCentre);
}

void unroundedPlain(std::span<const int16_t> samples, float gain, float* into) {
    unroundedLoop(samples, gain, into);
}

__attribute__((target("avx2"))) void unroundedAvx2(std::span<const int16_t> samples, float gain,
                                                   float* into) {
    unroundedLoop(samples, gain, into);
}
} // namespace

void levelUnrounded(std::span<const int16_t> samples, float scale, EightBitLevel level,
                    float* into) {
    // Asked once, at the first call, and kept for later ones.
    static const bool avx2 = processorHasAvx2();
    // The samples are the signal times `scale`, which must not be 0: with gain 254 and scale
    // 32768, a sample of 16384 still lands 127 steps above the centre.
    const float gain = level.gain / scale;
    avx2 ? unroundedAvx2(samples, gain, into) : unroundedPlain(samples, gain, into);
}

void quantize(std::span<const int16_t> samples, float scale, EightBitLevel level, uint8_t* into) {
    static const bool avx2 = processorHasAvx2();
    const float gain = level.gain / scale;
    avx2 ? quantizeAvx2(samples, gain, into) : quantizePlain(samples, gain, into);
}

} // namespace audio

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace audio {

// The level of the 8-bit stream: the loudest sample that counts lands on 1 or 255, so it just
// fits, and silence stays at 128. No dither: the same signal always gives the same bytes.
struct EightBitLevel {
    float gain = 0.0f; // output steps per unit of the signal
};

// What the level is set from: the loudest sample, and a figure that a few outliers (a click,
// one wild float sample) cannot move. The signal is taken in blocks of kBlock samples (from its
// start, however it comes in pieces), and the robust figure is the loudest sample of the block
// that kLeastOutliers blocks and one in kOutlierShare are louder than: the samples of those
// blocks above it are clipped. It measures the signal in the form the quantiser takes it:
// 16-bit (the signal times `sixteenBitScale`) or floats.
class LevelGauge {
public:
    static constexpr std::size_t kBlock = 1024;
    static constexpr std::size_t kLeastOutliers = 2;
    static constexpr std::size_t kOutlierShare = 1000;

    // `sixteenBitScale` 0: floats.
    explicit LevelGauge(float sixteenBitScale = 0.0f) : scale_(sixteenBitScale) {}
    // The form the gauge was made for; NaNs are passed over.
    void add(std::span<const float> samples);
    void add(std::span<const int16_t> samples);
    // The blocks of the signal that follows this one's, measured apart; this one's must end on
    // a block (false, and nothing taken, when not).
    bool add(const LevelGauge& following);

    // In units of the signal.
    float peak() const;
    float robustPeak() const;

private:
    template <typename Sample>
    void addBlocks(std::span<const Sample> samples);

    float scale_;
    std::vector<float> blockPeaks_; // of the whole blocks, in the form measured
    float openPeak_ = 0.0f;         // of the block not yet whole
    std::size_t openCount_ = 0;
};

EightBitLevel levelForPeak(float peak);

// Unsigned 8-bit samples about 128, rounded to the nearest step and held within 1..255: from
// the signal itself, or from its 16-bit form (signal x `scale`).
void quantize(std::span<const float> samples, EightBitLevel level, uint8_t* into);
void quantize(std::span<const int16_t> samples, float scale, EightBitLevel level, uint8_t* into);
// The 16-bit one's loop for the plain processor and for AVX2 (the same operations, so the same
// bytes), for the tests that hold one to the other; quantize picks the best the processor has.
void quantizePlain(std::span<const int16_t> samples, float gain, uint8_t* into);
void quantizeAvx2(std::span<const int16_t> samples, float gain, uint8_t* into);

// The same samples before their rounding: each at the step of the 8 bits it lies at, its
// fraction kept, held within 1..255 as the bytes are. What a byte gives up to its rounding
// (about a fifth of a step of noise, and on a clean signal the same error sample after sample
// wherever the signal stays at one level) is still there.
void levelUnrounded(std::span<const float> samples, EightBitLevel level, float* into);
void levelUnrounded(std::span<const int16_t> samples, float scale, EightBitLevel level,
                    float* into);

} // namespace audio

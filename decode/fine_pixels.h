#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace decode {

// The pixels of tulma's engine over tulma-decode's own conversion (/E+1 /O+1 /C+0 /F+0), made
// again from the conversion's samples before their rounding to 8 bits. The engine's pixel p
// stands for the sample pair (p - 1, p): the distance of the pair from the block's centre, times
// the level's factor, its whole part, as the engine's table gives it, but from samples that keep
// their fractions, and with a fixed dither of up to a level before the whole part is taken, so
// that the pixels of a flat stretch (a telemetry wedge, the back scan) average to its level rather
// than all falling to the level below it. A clean recording's 8-bit samples step some 1.8 APT
// words at a time, and where the signal holds still each sample makes the same error: of the
// words these pixels give, a wedge's mean is as fine as the recording allows. At a block end the
// pair is the two samples on either side, which the engine does not pair (see BlockEndMending).
//
// The samples come in as the engine reads them and the pixels are asked for as the engine gives
// them, so a block's samples are all in before its first pixel is asked for, but at the end.
class FinePixels {
public:
    // The engine's level (/S) and inversion (/I), and its block of samples.
    FinePixels(int scale, bool invert, long blockSamples);

    void append(std::span<const float> samples);
    // Room for the next `count` samples, to be written there and then kept: the first `kept`
    // of them are the stream's.
    std::span<float> room(std::size_t count);
    void keep(std::size_t kept);
    // The next `count` pixels of the stream. Past the last sample, the last one stands in.
    std::span<const uint8_t> next(std::size_t count);

private:
    float blockCentre(int64_t block);
    int64_t held() const { return static_cast<int64_t>(end_ - start_); }
    const float* sampleData() const { return buffer_.data() + start_; } // sample first_

    float factor_; // pixel steps per sample step of distance
    bool invert_;
    long blockSamples_;
    // The samples from first_ on lie in buffer_[start_, end_): those before the next pixel's
    // pair and its block's are let go of by moving start_, and the rest moved to the front
    // only when the room at the end runs out.
    std::vector<float> buffer_;
    std::size_t start_ = 0, end_ = 0;
    int64_t first_ = 0;
    int64_t nextPixel_ = 0;
    int64_t centreBlock_ = -1;  // the block whose centre is kept
    int64_t centreSamples_ = 0; // of its samples that it was taken over
    float centre_ = 0;
    std::vector<uint8_t> pixels_;
};

// Pixel k of `count`, the stream's pixel firstPixel + k, from samples k and k + 1 (`samples`
// holds count + 1), about `centre`, `factor` pixel steps per step of distance: the loop for the
// plain processor and for AVX2 (the same operations, so the same pixels), for the tests that
// hold one to the other; FinePixels takes the best the processor has.
void finePixelsPlain(const float* samples, std::size_t count, float centre, float factor,
                     bool invert, int64_t firstPixel, uint8_t* into);
void finePixelsAvx2(const float* samples, std::size_t count, float centre, float factor,
                    bool invert, int64_t firstPixel, uint8_t* into);

} // namespace decode

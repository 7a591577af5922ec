#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace decode {

// The pixels of tulma's engine over tulma-decode's own conversion (/E+1 /O+1 /C+0 /F+0), made
// again from the conversion's samples before their rounding to 8 bits. The engine's pixel p
// stands for the sample pair (p - 1, p): the distance of the pair from the block's centre, times
// the level's factor, its whole part, as the engine's table gives it, but from samples that keep
// their fractions, and with a fixed dither of up to a level before the whole part is taken, so
// that the pixels of a flat stretch (a telemetry wedge, the back scan) average to its level rather
// than all falling to the level below it. A clean recording's 8-bit samples step some 1.6 APT
// words at a time, and where the signal holds still each sample makes the same error: of the
// words these pixels give, a wedge's mean is as fine as the recording allows. At a block end the
// pair is the two samples on either side, which the engine does not pair (see BlockEndMending).
//
// The samples come in as the engine reads them and the pixels are asked for as the engine gives
// them: a block's samples are all in before its first pixel is asked for, but at the end. The
// pixels are made and handed on in a thread of their own, in order, so that the engine goes on
// meanwhile (in the caller's thread, as they are asked for, where the system gives none).
class FinePixels {
public:
    using Onward = std::function<void(std::span<const uint8_t>)>;

    // The engine's level (/S) and inversion (/I), its block of samples, and where the pixels go.
    FinePixels(int scale, bool invert, long blockSamples, Onward onward);
    ~FinePixels();
    FinePixels(const FinePixels&) = delete;
    FinePixels& operator=(const FinePixels&) = delete;

    void append(std::span<const float> samples);
    // Room for up to `count` of the next samples (fewer where a block ends), to be written there
    // and then kept: the first `kept` of them are the stream's.
    std::span<float> room(std::size_t count);
    void keep(std::size_t kept);
    // The next `count` pixels of the stream, to be handed on. Past the last sample, the last one
    // stands in.
    void ask(std::size_t count);
    // No more samples or pixels: returns when every pixel asked for has been handed on (and
    // throws what handing them on threw).
    void finish();

private:
    struct Block {
        std::vector<float> samples; // [0]: the sample before the block; then its own
        std::size_t filled = 0;     // of its own samples, in (under mutex_)
        // The maker's: the block's mean, once taken (over its samples when it was made).
        bool centred = false;
        float centre = 0;
    };

    Block& openBlock(); // the block the next sample goes into
    // Makes and hands on what is asked of the blocks that are in, and once the stream has ended
    // of the last one too. Called with `lock` held; lets go of it while it works.
    void handOn(std::unique_lock<std::mutex>& lock);
    void serve();

    float factor_; // pixel steps per sample step of distance
    bool invert_;
    std::size_t blockSamples_;
    Onward onward_;

    // Blocks held at most while the maker runs: beyond the engine's reading ahead of the
    // pixels it gives, so that the pixels asked for always free a block.
    static constexpr std::size_t kMostBlocks = 4;
    std::mutex mutex_;
    std::condition_variable work_, done_; // done_: a block let go of
    // The blocks from firstBlock_ on, each let go of once its pixels are handed on; the engine's
    // thread adds blocks and samples, the maker's takes them.
    std::deque<std::unique_ptr<Block>> blocks_; // under mutex_
    int64_t firstBlock_ = 0;                    // under mutex_
    int64_t blocksCreated_ = 0;                 // the engine's thread's
    float lastOfBlocks_ = 128.0f;               // the last sample of the last block created
    bool anySample_ = false;
    int64_t asked_ = 0;    // pixels asked for (under mutex_)
    int64_t givenOn_ = 0;  // pixels handed on (the maker's)
    bool ended_ = false;   // under mutex_
    bool working_ = false; // under mutex_: the maker is handing on
    std::vector<uint8_t> pixels_;
    std::exception_ptr thrown_; // by onward_ in the maker's thread, thrown again by finish()
    std::thread maker_;
};

} // namespace decode

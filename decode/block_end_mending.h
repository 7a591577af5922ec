#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace decode {

// The two pixels at each block end of the engine's stream over tulma-decode's own conversion,
// taken again from their neighbours, where the pixels are the engine's own (under /Z; else
// FinePixels makes them from the samples on either side). With /E+1 /O+1 /C+0 /F+0 the walk gives
// one pixel for every sample, but a block's last pixel pairs its last sample but one with a repeat
// of it, and the next block's first pairs that sample with the next block's first: pairs that are
// not a quarter of the subcarrier's cycle apart, whose distance from the centre lies anywhere
// between 0 and 1.4 times the subcarrier's amplitude (a black or white dot every 6.8 lines). Each
// is put on the straight line between the pixel before the two and the pixel after them.
class BlockEndMending {
public:
    using Onward = std::function<void(std::span<const uint8_t>)>;

    // `blockPixels` pixels to a block; 0 hands every pixel on as it is.
    explicit BlockEndMending(long blockPixels) : blockPixels_(blockPixels) {}

    // The pixels, in their order, however the stream is cut; the last few are held back until
    // the pixel after them comes.
    void push(std::span<const uint8_t> pixels, const Onward& onward);
    // What is held back, as it is where no pixel came after it.
    void finish(const Onward& onward);

private:
    static constexpr std::size_t kHeld = 3; // the pixel before a block end's two, and the two

    long blockPixels_ = 0;
    int64_t handedOn_ = 0;      // pixels before held_
    int64_t nextEnd_ = 0;       // the first pixel of the next block whose end is not mended
    std::vector<uint8_t> held_; // the pixels from handedOn_ on
};

} // namespace decode

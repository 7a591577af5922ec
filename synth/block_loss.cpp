/*
 * Walks the signal's sample numbers, keeping a block and then jumping a gap, until the total is
 * reached.
 */
#include "synth/block_loss.h"

namespace synth {

std::vector<uint8_t> recordSamples(Modulator& modulator, const BlockLoss& loss) {
    long total = signalSampleCount(modulator);
    std::vector<uint8_t> kept;
    kept.reserve(static_cast<std::size_t>(total));
    long n = 0;
    for (long block = 0; n < total; ++block) {
        for (long i = 0; i < loss.blockSamples && n < total; ++i)
            kept.push_back(sampleAt(modulator, n++));
        // Blocks of 4 losing 1 and 2 keep samples 0-3, 5-8, 11-14.
        n += block % 2 == 0 ? loss.lostEven : loss.lostOdd;
    }
    return kept;
}

} // namespace synth

#pragma once

#include <cstdint>
#include <vector>

#include "formats/sample_formats.h"
#include "synth/modulator.h"

namespace synth {

// Where the recorder drops samples: after every block of `blockSamples` it loses `lostEven`
// samples (blocks 0, 2, ...) or `lostOdd` (blocks 1, 3, ...), as an old sound card's DMA did.
struct BlockLoss {
    long blockSamples = sample_formats::kFixedBlockSamples;
    int lostEven = 0;
    int lostOdd = 0;
};

// The samples the recorder keeps while the whole picture is sent.
std::vector<uint8_t> recordSamples(Modulator& modulator, const BlockLoss& loss);

} // namespace synth

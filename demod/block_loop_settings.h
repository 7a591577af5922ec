#pragma once

#include <cstdint>

#include "demod/timing_adjuster.h"
#include "formats/file_kind.h"

// What the block loop needs to know of a run: how the recording is cut into blocks, how each
// block is conditioned, and the timing factors of the walk. The command line fills it.
struct BlockLoopSettings {
    FileKind fileKind = FileKind::Voc;
    bool zeroCentered = false; // samples centred about 0 instead of 128
    int16_t evenAdjust = 0;    // DMA block adjustment of even-numbered blocks
    int16_t oddAdjust = 0;     // and of odd-numbered ones
    TimingFactors timing;
};

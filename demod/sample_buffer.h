#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/sample_formats.h"

// The one working array of the run: slot 0 holds the sample carried over from the previous
// block, slots 1.. the block's samples, then up to 256 repeated samples. It is zero at the
// start and never cleared; each block overwrites part of it.
struct SampleBuffer {
    static constexpr std::size_t kCarriedSlots = 1;
    // A .WAV or .BIN block; a .VOC sound block is 2 samples shorter at most.
    static constexpr std::size_t kMaxBlockSamples = sample_formats::kFixedBlockSamples;
    // The largest DMA block adjustment, either way.
    static constexpr std::size_t kMaxRepeatedSamples = 256;
    static constexpr std::size_t kSlotCount =
        kCarriedSlots + kMaxBlockSamples + kMaxRepeatedSamples;

    std::array<uint8_t, kSlotCount> slots{};
};

#pragma once

#include <array>
#include <cstdint>

#include "demod/demodulator_table.h"
#include "demod/image_writer.h"
#include "demod/sample_buffer.h"
#include "demod/timing_adjuster.h"

// The state of the pixel stream for one run: the timing counters, the image writer, and room
// for a copy of the block with its bias taken off.
struct PixelStream {
    TimingAdjuster timing;
    ImageWriter writer;
    alignas(64) std::array<uint8_t, SampleBuffer::kSlotCount> unbiased{};
};

// Puts the pixel stream in its starting state for a run: both counters 0. The writer starts
// empty when its output is set.
void startPixelStream(PixelStream& stream);

// Walks the blockLength slots of a conditioned block: every visit of a sample pair (s, s + 1)
// gives the table's pixel for the pair less `bias`, unless a drop test fires; repeat tests after
// a pixel send the walk back to the same pair. Drop tests come before the pixel, repeat tests
// after it, and of each kind the coarse test first. False when a write failed; the rest of the
// block is then not walked.
[[nodiscard]] bool demodulateBlock(PixelStream& stream, const SampleBuffer& samples,
                                   uint16_t blockLength, uint8_t bias,
                                   const DemodulatorTable& table, TimingFactors factors);

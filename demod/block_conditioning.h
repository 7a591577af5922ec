#pragma once

#include <cstdint>

#include "demod/sample_buffer.h"

// Slot 0 of a block of `samplesToRead` samples receives the sample in slot samplesToRead - 1,
// which is still what an earlier block (or the file header) left there. Done before the read.
void carrySample(SampleBuffer& samples, uint16_t samplesToRead);

// Whether a block of `samples` samples meets what conditionBlock requires of it with this
// adjustment: it keeps at least one slot, and holds every sample that a lengthening repeats.
constexpr bool blockTakesAdjustment(int32_t samples, int16_t adjustment) {
    return samples >= 1 && (adjustment <= 0 || samples >= adjustment) && samples + adjustment >= 1;
}

struct ConditionedBlock {
    uint16_t length = 0;      // slots 0 .. length - 1 form the block
    int32_t blockAverage = 0; // rounded mean of those slots, halves up
    uint8_t bias = 0;         // (blockAverage - 128) modulo 256
};

// Conditions a block whose samplesRead samples stand in slots 1 .. samplesRead: re-centres
// them when they are centred about 0, applies the DMA block adjustment (a positive adjustment
// k repeats the k samples before the last one over the last and beyond it; a negative one
// shortens the block) and measures the bias. Requires samplesRead >= 1, samplesRead >= k when
// k > 0, and samplesRead + k >= 1.
ConditionedBlock conditionBlock(SampleBuffer& samples, uint16_t samplesRead, int16_t adjustment,
                                bool zeroCentered);

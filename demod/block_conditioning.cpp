#include "demod/block_conditioning.h"

void carrySample(SampleBuffer& samples, uint16_t samplesToRead) {
    samples.slots[0] = samples.slots[static_cast<uint16_t>(samplesToRead - 1)];
}

ConditionedBlock conditionBlock(SampleBuffer& samples, uint16_t samplesRead, int16_t adjustment,
                                bool zeroCentered) {
    uint8_t* slots = samples.slots.data();
    const uint32_t count = samplesRead;
    if (zeroCentered) {
        for (uint32_t i = 1; i <= count; ++i) slots[i] = static_cast<uint8_t>(slots[i] + 128);
    }
    if (adjustment > 0) {
        const uint32_t k = static_cast<uint32_t>(adjustment);
        for (uint32_t i = 0; i < k; ++i) slots[count + i] = slots[count - k + i];
    }

    ConditionedBlock block;
    block.length =
        static_cast<uint16_t>(count + static_cast<uint32_t>(static_cast<int32_t>(adjustment)));
    uint32_t sum = 0;
    for (uint32_t i = 0; i < block.length; ++i) sum += slots[i];
    sum += static_cast<uint16_t>(block.length / 2);
    block.blockAverage = static_cast<int32_t>(sum / block.length);
    block.bias = static_cast<uint8_t>(block.blockAverage - 128);
    return block;
}

#include <gtest/gtest.h>

#include <vector>

#include "demod/block_conditioning.h"

namespace {

// Lays `samples` into slots 1.. behind a given carried sample, as the reader does.
SampleBuffer blockOf(uint8_t carried, const std::vector<uint8_t>& samples) {
    SampleBuffer buffer;
    buffer.slots[0] = carried;
    std::copy(samples.begin(), samples.end(), buffer.slots.begin() + 1);
    return buffer;
}

struct BiasCase {
    std::vector<uint8_t> slots; // the whole adjusted block, slot 0 included
    int32_t average;
    uint8_t bias;
};

TEST(BlockConditioning, BiasIsTheRoundedMeanLess128) {
    const BiasCase cases[] = {
        {{10, 20, 30, 41}, 25, 153}, {{200, 201}, 201, 73}, // the half goes up
        {{0, 0, 1}, 0, 128},         {{128}, 128, 0},       {{127, 127}, 127, 255},
    };
    for (const BiasCase& c : cases) {
        // Without adjustment the last sample read (slot L) is beyond the block.
        std::vector<uint8_t> samples(c.slots.begin() + 1, c.slots.end());
        samples.push_back(99);
        SampleBuffer buffer = blockOf(c.slots[0], samples);
        ConditionedBlock block =
            conditionBlock(buffer, static_cast<uint16_t>(samples.size()), 0, false);
        EXPECT_EQ(block.length, c.slots.size());
        EXPECT_EQ(block.blockAverage, c.average);
        EXPECT_EQ(block.bias, c.bias);
    }
}

TEST(BlockConditioning, FullBlockAtTheLargestAdjustmentsKeepsItsBiasExact) {
    SampleBuffer buffer;
    buffer.slots.fill(255);
    ConditionedBlock block = conditionBlock(buffer, 32768, 256, false);
    EXPECT_EQ(block.length, 32768 + 256);
    EXPECT_EQ(block.blockAverage, 255);
    EXPECT_EQ(block.bias, 127);
}

TEST(BlockConditioning, PositiveAdjustmentRepeatsTheTailOverTheLastSample) {
    std::vector<uint8_t> samples(32768);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
    SampleBuffer buffer = blockOf(5, samples);
    const uint16_t L = 32768;
    std::array<uint8_t, 3> before{buffer.slots[L - 3], buffer.slots[L - 2], buffer.slots[L - 1]};
    ConditionedBlock block = conditionBlock(buffer, L, 3, false);
    EXPECT_EQ(block.length, L + 3);
    EXPECT_EQ(buffer.slots[L], before[0]);
    EXPECT_EQ(buffer.slots[L + 1], before[1]);
    EXPECT_EQ(buffer.slots[L + 2], before[2]);
    EXPECT_EQ(buffer.slots[0], 5) << "the carried sample stays";

    SampleBuffer shortened = blockOf(5, samples);
    EXPECT_EQ(conditionBlock(shortened, L, -2, false).length, L - 2);
    EXPECT_EQ(shortened.slots[L], samples[L - 1]) << "slots beyond the block are left alone";
}

TEST(BlockConditioning, AdjustmentAsLongAsTheBlockRepeatsFromTheCarriedSample) {
    SampleBuffer buffer = blockOf(9, {1, 2, 3});
    ConditionedBlock block = conditionBlock(buffer, 3, 3, false);
    ASSERT_EQ(block.length, 6);
    std::vector<uint8_t> slots(buffer.slots.begin(), buffer.slots.begin() + 6);
    EXPECT_EQ(slots, (std::vector<uint8_t>{9, 1, 2, 9, 1, 2}));
}

TEST(BlockConditioning, ZeroCentringShiftsTheBlockButNotTheCarriedSample) {
    SampleBuffer buffer = blockOf(7, {0, 1, 255, 128, 200});
    ConditionedBlock block = conditionBlock(buffer, 5, 2, true);
    std::vector<uint8_t> slots(buffer.slots.begin(), buffer.slots.begin() + block.length);
    // 0 1 255 128 200 become 128 129 127 0 72; the tail repeats the re-centred 127 0.
    EXPECT_EQ(slots, (std::vector<uint8_t>{7, 128, 129, 127, 0, 127, 0}));
}

TEST(BlockConditioning, CarriedSampleComesFromTheSlotBeforeTheNewBlocksEnd) {
    SampleBuffer buffer;
    for (std::size_t i = 0; i < 40; ++i) buffer.slots[i] = static_cast<uint8_t>(100 + i);
    carrySample(buffer, 10);
    EXPECT_EQ(buffer.slots[0], 109);
    carrySample(buffer, 1);
    EXPECT_EQ(buffer.slots[0], 109) << "a one-sample block carries slot 0 itself";
}

} // namespace

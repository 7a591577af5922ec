/*
 * Checks how demodulateBlock turns a block of samples into pixels, one table lookup per pair of
 * neighbours, while a coarse and a fine factor drop or repeat pairs. Each test builds a table and
 * a Walker, feeds it blocks, and reads the counters and fill count before finish() writes out the
 * pixels still held. Expected results come from hand-worked rows, from a step-by-step model run on
 * the same random samples, and from the sizes of the 4096-byte writes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "demod/memory_stream.h"
#include "demod/pixel_stream.h"
#include "testkit/reference_walk.h"

namespace {

// A symmetric table whose entry for a pair of neighbouring ramp samples (s, s + 1) is s, so a
// pixel names the pair it came from.
DemodulatorTable pairNamingTable() {
    DemodulatorTable table;
    table.entries.reset(new uint8_t[DemodulatorTable::kSize]);
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            // The smaller of the two makes the order of the pair irrelevant: (4, 5) and (5, 4)
            // both give 4.
            table.entries[first * 256 + second] = static_cast<uint8_t>(std::min(first, second));
        }
    }
    return table;
}

DemodulatorTable realTable(int16_t scale = 255) {
    DemodulatorTable table;
    table.entries.reset(new uint8_t[DemodulatorTable::kSize]);
    fillDemodulatorTable(table.entries.get(), scale, false);
    return table;
}

// One walk from start to finish. Counters and held pixels live in the stream, so blocks given to
// the same Walker continue each other, and a case that must start from zero needs a new one.
struct Walker {
    MemoryStream out;
    PixelStream stream;
    SampleBuffer samples;

    Walker() {
        stream.writer.startWriting(out);
        startPixelStream(stream);
        // Only the first 256 slots get the ramp; tests with longer blocks either refill the slots
        // or check sizes alone.
        for (std::size_t i = 0; i < 256; ++i) samples.slots[i] = static_cast<uint8_t>(i);
    }
    // Call this last: it pushes the held pixels into the output, so sizes read before and after it
    // differ. EXPECT is used because ASSERT cannot return from a function with a result.
    std::vector<uint8_t> finish() {
        EXPECT_TRUE(stream.writer.finishImage());
        return out.bytes();
    }
};

std::string listed(const std::vector<uint8_t>& pixels) {
    std::string text;
    for (uint8_t p : pixels) {
        if (!text.empty()) text += ' ';
        text += std::to_string(p);
    }
    return text;
}

struct WorkedExample {
    int16_t coarse;
    int32_t fine;
    std::vector<uint16_t> blocks;
    std::string pixels;
    int16_t coarseCounter;
    int32_t fineCounter;
};

TEST(PixelStream, WorkedExamples) {
    std::string triples = "0";
    for (int s = 1; s <= 8; ++s) {
        for (int repeat = 0; repeat < 3; ++repeat) triples.append(" ").append(std::to_string(s));
    }
    // Ten samples make nine pairs, 0 to 8. With -3 and -4 the coarse factor drops pairs 2, 5 and
    // 8; the fine one counts those left, drops the fourth (4), and has counted 6 and 7 at the end,
    // hence -2. With blocks {5, 5} the coarse count runs on: pair 3 of the first block and pair 0
    // of the second are counted before pair 1 is dropped.
    const WorkedExample examples[] = {
        {-3, 0, {10}, "0 1 3 4 6 7", 0, 0},
        {+3, 0, {10}, "0 1 2 2 3 4 4 5 6 6 7 8 8", 1, 0},
        {+2, 0, {10}, "0 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8", 1, 0},
        {0, -3, {10}, "0 1 3 4 6 7", 0, 0},
        {0, +3, {10}, "0 1 2 2 3 4 4 5 6 6 7 8 8", 0, 1},
        {-3, -4, {10}, "0 1 3 6 7", 0, -2},
        {-3, +4, {10}, "0 1 3 4 5 6 8", -1, 3},
        {+3, -4, {10}, "0 1 2 3 4 5 6 7 8", 0, 0},
        {+3, +2, {10}, triples, 1, 1},
        {-3, 0, {5, 5}, "0 1 3 0 2 3", -2, 0},
        {-601, 0, {10}, "0 1 2 3 4 5 6 7 8", -9, 0},
        // Both factors off: N - 1 pairs in order; N = 1 gives none, N = 2 the pair (0, 1).
        {0, 0, {10}, "0 1 2 3 4 5 6 7 8", 0, 0},
        {-3, +4, {1}, "", 0, 0},
        {0, 0, {2}, "0", 0, 0},
        // A factor of -1 drops every visit.
        {-1, 0, {10}, "", 0, 0},
        {0, -1, {10}, "", 0, 0},
    };
    DemodulatorTable table = pairNamingTable();
    for (const WorkedExample& e : examples) {
        SCOPED_TRACE(testing::Message()
                     << "/C" << e.coarse << " /F" << e.fine << " blocks " << e.blocks.size());
        Walker w;
        for (uint16_t length : e.blocks) {
            ASSERT_TRUE(demodulateBlock(w.stream, w.samples, length, 0, table, {e.coarse, e.fine}));
        }
        EXPECT_EQ(w.stream.timing.coarseCounter, e.coarseCounter);
        EXPECT_EQ(w.stream.timing.fineCounter, e.fineCounter);
        EXPECT_EQ(listed(w.finish()), e.pixels);
    }
}

TEST(PixelStream, BiasIsTakenOffBothSamplesOfThePair) {
    // With bias 3 the samples 2 and 130 look up index 255 * 256 + 127.
    DemodulatorTable table;
    // The trailing parentheses zero the table, so a lookup anywhere but the two entries set below
    // gives 0 instead of 77.
    table.entries.reset(new uint8_t[DemodulatorTable::kSize]());
    // 2 - 3 wraps to 255 in eight bits and 130 - 3 is 127. Both orders are filled to keep the
    // table symmetric.
    table.entries[255 * 256 + 127] = table.entries[127 * 256 + 255] = 77;
    Walker w;
    w.samples.slots[0] = 2;
    w.samples.slots[1] = 130;
    ASSERT_TRUE(demodulateBlock(w.stream, w.samples, 2, 3, table, {0, 0}));
    EXPECT_EQ(w.finish(), std::vector<uint8_t>{77});
}

// The walk against its step-by-step model: factors of every kind, blocks of every length, bias,
// and counters and buffered pixels carried over several blocks.
TEST(PixelStream, MatchesTheStepByStepWalk) {
    const int16_t coarseFactors[] = {0, -1, -2, -3, -7, -480, -601, -32768, 2, 3, 5, 601, 32767};
    const int32_t fineFactors[] = {0, -1, -2, -4,   -5000, INT32_MIN,
                                   2, 3,  4,  4097, 99999, INT32_MAX};
    // 4095 to 4097 straddle the size of one write.
    const uint16_t lengths[] = {1, 2, 3, 17, 4095, 4096, 4097, 32768, 32768 + 256};
    DemodulatorTable table = realTable();
    // A fixed seed repeats the same blocks on every run, so a failure can be reproduced.
    std::mt19937 random(2024);
    int compared = 0;
    for (int16_t coarse : coarseFactors) {
        for (int32_t fine : fineFactors) {
            if (stuckFactor({coarse, fine}) != StuckFactor::None)
                continue; // refused by the command line
            Walker w;
            ReferenceWalk model;
            for (int block = 0; block < 5; ++block) {
                uint16_t length = lengths[random() % std::size(lengths)];
                for (std::size_t i = 0; i < length; ++i)
                    w.samples.slots[i] = static_cast<uint8_t>(random());
                uint8_t bias = block % 2 ? static_cast<uint8_t>(random()) : 0;
                ASSERT_TRUE(
                    demodulateBlock(w.stream, w.samples, length, bias, table, {coarse, fine}));
                referenceWalk(model, w.samples.slots.data(), length, bias, table.entries.get(),
                              coarse, fine);
                // Counters are compared after every block, so a divergence shows up in the block
                // that caused it; pixels are compared once, after the fifth.
                ASSERT_EQ(w.stream.timing.coarseCounter, model.coarseCounter)
                    << coarse << " " << fine;
                ASSERT_EQ(w.stream.timing.fineCounter, model.fineCounter) << coarse << " " << fine;
            }
            ASSERT_EQ(w.finish(), model.pixels) << "/C" << coarse << " /F" << fine;
            ++compared;
        }
    }
    // Guards against passing on nothing: of the 13 x 12 = 156 combinations, more than 100 must get
    // past the stuckFactor check.
    EXPECT_GT(compared, 100);
}

TEST(PixelStream, WritesFullBuffersDuringTheWalkAndTheRestAtTheEnd) {
    // 2 x 4096 + 100 pixels: two writes of 4096 in the walk, 100 held for the final write.
    DemodulatorTable table = realTable();
    Walker w;
    ASSERT_TRUE(demodulateBlock(w.stream, w.samples, 2 * 4096 + 101, 0, table, {0, 0}));
    EXPECT_EQ(w.out.bytes().size(), 2u * 4096);
    EXPECT_EQ(w.stream.writer.fillCount(), 100);
    EXPECT_EQ(w.finish().size(), 2u * 4096 + 100);

    Walker exact;
    // 8193 samples give 8192 pixels, so the second buffer fills on the last pair and is written at
    // once, leaving finish() nothing to add.
    ASSERT_TRUE(demodulateBlock(exact.stream, exact.samples, 2 * 4096 + 1, 0, table, {0, 0}));
    EXPECT_EQ(exact.stream.writer.fillCount(), 0);
    EXPECT_EQ(exact.finish().size(), 2u * 4096);
}

TEST(PixelStream, AFailedWriteStopsTheWalkAtOnce) {
    DemodulatorTable table = realTable();
    Walker w;
    w.out.limitWrites(4096 + 10); // the second chunk is stored only in part
    // The block would fill seven buffers; the output size below shows that no write is stored
    // after the second.
    EXPECT_FALSE(demodulateBlock(w.stream, w.samples, 32768, 0, table, {0, 0}));
    EXPECT_EQ(w.out.bytes().size(), 4096u + 10);
    EXPECT_EQ(w.stream.writer.fillCount(), 4096) << "the failed chunk is not taken as written";
}

} // namespace

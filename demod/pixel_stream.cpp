#include "demod/pixel_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

uint16_t mirroredIndexAt(const uint8_t* pair) {
    static_assert(std::endian::native == std::endian::little);
    uint16_t index;
    std::memcpy(&index, pair, sizeof index);
    return index;
}

// The pixels of `count` consecutive pairs starting at `pairs`. A little-endian 16-bit load of a
// pair gives second * 256 + first, the index of the mirrored pair, whose entry is the same
// because the table is symmetric. Eight pixels at a time are gathered into two 32-bit stores,
// which saves more than a third of the memory operations of a byte-by-byte loop.
void emitPixels(const uint8_t* pairs, uint32_t count, const uint8_t* table, uint8_t* out) {
    auto four = [&](uint32_t i) {
        return static_cast<uint32_t>(table[mirroredIndexAt(pairs + i)]) |
               static_cast<uint32_t>(table[mirroredIndexAt(pairs + i + 1)]) << 8 |
               static_cast<uint32_t>(table[mirroredIndexAt(pairs + i + 2)]) << 16 |
               static_cast<uint32_t>(table[mirroredIndexAt(pairs + i + 3)]) << 24;
    };
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t low = four(i), high = four(i + 4);
        std::memcpy(out + i, &low, sizeof low);
        std::memcpy(out + i + 4, &high, sizeof high);
    }
    for (; i < count; ++i) out[i] = table[mirroredIndexAt(pairs + i)];
}

// How many visits from here on can pass without any timing test firing: each of them gives a
// pixel and moves to the next pair.
int64_t quietVisits(const TimingAdjuster& t, TimingFactors f) {
    int64_t quiet = INT64_MAX;
    if (f.coarseTiming < 0) quiet = std::min<int64_t>(quiet, t.coarseCounter - f.coarseTiming - 1);
    if (f.coarseTiming > 0) quiet = std::min<int64_t>(quiet, f.coarseTiming - t.coarseCounter - 1);
    if (f.fineTiming < 0)
        quiet = std::min<int64_t>(quiet, int64_t{t.fineCounter} - f.fineTiming - 1);
    if (f.fineTiming > 0)
        quiet = std::min<int64_t>(quiet, int64_t{f.fineTiming} - t.fineCounter - 1);
    return quiet;
}

void countQuietVisits(TimingAdjuster& t, TimingFactors f, uint32_t visits) {
    const auto shortVisits = static_cast<int32_t>(visits);
    if (f.coarseTiming < 0) t.coarseCounter = static_cast<int16_t>(t.coarseCounter - shortVisits);
    if (f.coarseTiming > 0) t.coarseCounter = static_cast<int16_t>(t.coarseCounter + shortVisits);
    if (f.fineTiming < 0) t.fineCounter -= shortVisits;
    if (f.fineTiming > 0) t.fineCounter += shortVisits;
}

enum class Visit { NextPair, SamePair, WriteFailed };

// One visit of pair s with every test, in the order that defines the walk.
Visit visitPair(const uint8_t* pairs, uint32_t s, const uint8_t* table, TimingFactors f,
                TimingAdjuster& t, ImageWriter& writer) {
    if (f.coarseTiming < 0) {
        t.coarseCounter = static_cast<int16_t>(t.coarseCounter - 1);
        if (t.coarseCounter <= f.coarseTiming) {
            t.coarseCounter = 0;
            return Visit::NextPair;
        }
    }
    if (f.fineTiming < 0) {
        t.fineCounter = t.fineCounter - 1;
        if (t.fineCounter <= f.fineTiming) {
            t.fineCounter = 0;
            return Visit::NextPair;
        }
    }
    if (!writer.putPixel(table[pairs[s] * 256 + pairs[s + 1]])) return Visit::WriteFailed;
    if (f.coarseTiming > 0) {
        t.coarseCounter = static_cast<int16_t>(t.coarseCounter + 1);
        if (t.coarseCounter >= f.coarseTiming) {
            t.coarseCounter = 0;
            return Visit::SamePair;
        }
    }
    if (f.fineTiming > 0) {
        t.fineCounter = t.fineCounter + 1;
        if (t.fineCounter >= f.fineTiming) {
            t.fineCounter = 0;
            return Visit::SamePair;
        }
    }
    return Visit::NextPair;
}

} // namespace

void startPixelStream(PixelStream& stream) { stream.timing = {}; }

bool demodulateBlock(PixelStream& stream, const SampleBuffer& samples, uint16_t blockLength,
                     uint8_t bias, const DemodulatorTable& table, TimingFactors factors) {
    // The pairs (s, s + 1) for s below blockLength - 1, in 16-bit arithmetic.
    const uint32_t pairCount = static_cast<uint16_t>(blockLength - 1);
    const uint8_t* pairs = samples.slots.data();
    if (bias != 0) {
        uint32_t slotCount = std::min<uint32_t>(pairCount + 1, SampleBuffer::kSlotCount);
        for (uint32_t i = 0; i < slotCount; ++i) {
            stream.unbiased[i] = static_cast<uint8_t>(samples.slots[i] - bias);
        }
        pairs = stream.unbiased.data();
    }
    const uint8_t* entries = table.entries.get();
    TimingAdjuster& timing = stream.timing;
    ImageWriter& writer = stream.writer;

    uint32_t s = 0;
    while (s < pairCount) {
        const std::span<uint8_t> room = writer.room();
        const int64_t quiet = std::min<int64_t>(
            {quietVisits(timing, factors), pairCount - s, static_cast<int64_t>(room.size())});
        if (quiet > 0) {
            const auto run = static_cast<uint32_t>(quiet);
            emitPixels(pairs + s, run, entries, room.data());
            countQuietVisits(timing, factors, run);
            s += run;
            if (!writer.commit(run)) return false;
            continue;
        }
        switch (visitPair(pairs, s, entries, factors, timing, writer)) {
        case Visit::NextPair: ++s; break;
        case Visit::SamePair: break;
        case Visit::WriteFailed: return false;
        }
    }
    return true;
}

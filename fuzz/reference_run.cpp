#include "fuzz/reference_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "demod/sample_buffer.h"
#include "formats/sample_formats.h"
#include "testkit/reference_walk.h"

namespace {

constexpr int kEscape = 27;

std::string typeMessage(uint8_t type) {
    char text[64];
    std::snprintf(text, sizeof text, "Block header ID %02X is not supported.\n", type);
    return text;
}

} // namespace

ReferenceRun referenceRun(const DemodSettings& settings, const std::vector<uint8_t>& recording,
                          const std::string& keys, const uint8_t* table) {
    ReferenceRun run;
    std::vector<uint8_t> slots(SampleBuffer::kSlotCount, 0);
    const std::size_t header = static_cast<std::size_t>(settings.headerLength);
    std::copy(recording.begin(), recording.begin() + static_cast<std::ptrdiff_t>(header),
              slots.begin());
    std::size_t position = header;
    std::size_t nextKey = 0;
    ReferenceWalk walk;

    for (;;) {
        if (nextKey < keys.size() && static_cast<unsigned char>(keys[nextKey++]) == kEscape) {
            run.end = LoopEnd::Interrupted;
            run.endMessage = "\n*** INTERRUPTED ***\n";
            break;
        }
        const long k = (run.blocksDone & 1) ? settings.oddAdjust : settings.evenAdjust;
        long length = sample_formats::kFixedBlockSamples;
        if (settings.fileKind == FileKind::Voc) {
            if (recording.size() - position < sample_formats::kVocBlockHeadLength) break;
            const uint8_t type = recording[position];
            const long size = recording[position + 1] | recording[position + 2] << 8 |
                              recording[position + 3] << 16;
            position += sample_formats::kVocBlockHeadLength;
            if (type != 1) {
                run.end = LoopEnd::UnsupportedBlock;
                run.endMessage = typeMessage(type);
                break;
            }
            if (size > static_cast<long>(sample_formats::kVocLargestBlockSize)) {
                run.end = LoopEnd::BlockTooBig;
                run.endMessage = "Input file block size too big.\n";
                break;
            }
            length = size - 2;
            if (length < 1 || (k > 0 && length < k) || length + k < 1) {
                run.end = LoopEnd::BlockTooSmall;
                run.endMessage = "Input file block size too small.\n";
                break;
            }
        }
        const std::size_t count = static_cast<std::size_t>(length);
        slots[0] = slots[count - 1];
        if (recording.size() - position < count) break;
        std::copy(recording.begin() + static_cast<std::ptrdiff_t>(position),
                  recording.begin() + static_cast<std::ptrdiff_t>(position + count),
                  slots.begin() + 1);
        position += count;
        if (settings.zeroCentered) {
            for (std::size_t i = 1; i <= count; ++i)
                slots[i] = static_cast<uint8_t>(slots[i] + 128);
        }
        for (long i = 0; i < k; ++i)
            slots[count + static_cast<std::size_t>(i)] =
                slots[count - static_cast<std::size_t>(k - i)];
        const long adjusted = length + k;
        long sum = adjusted / 2;
        for (long i = 0; i < adjusted; ++i) sum += slots[static_cast<std::size_t>(i)];
        const long average = sum / adjusted;
        const uint8_t bias = static_cast<uint8_t>(average - 128);

        referenceWalk(walk, slots.data(), static_cast<uint16_t>(adjusted), bias, table,
                      settings.coarseTiming, settings.fineTiming);
        ++run.blocksDone;
    }
    run.image = std::move(walk.pixels);
    return run;
}

uint64_t mostPixels(const DemodSettings& settings, std::size_t recordingBytes) {
    // Every block brings at most 256 repeated samples, and a .VOC block needs at least 7 bytes.
    const uint64_t blockBytes =
        settings.fileKind == FileKind::Voc ? 7 : sample_formats::kFixedBlockSamples;
    const uint64_t blocks = recordingBytes / blockBytes + 1;
    const uint64_t pairs = recordingBytes + SampleBuffer::kMaxRepeatedSamples * blocks;
    // Two repeat factors of +2 give four pixels of every pair, the most that factors of 2 or more
    // give; a +1 beside a drop factor -n gives up to n.
    const auto magnitude = [](int64_t factor) {
        return static_cast<uint64_t>(factor < 0 ? -factor : factor);
    };
    uint64_t perPair = 4;
    if (settings.coarseTiming == 1) perPair = std::max(perPair, magnitude(settings.fineTiming));
    if (settings.fineTiming == 1) perPair = std::max(perPair, magnitude(settings.coarseTiming));
    return pairs * perPair;
}

#include "demod/block_loop.h"

#include <cstdio>

#include "demod/block_conditioning.h"
#include "formats/sample_formats.h"
#include "formats/signed_figure.h"

namespace {

// The figure of the block line is always that of the old sound cards' .VOC blocks, whatever the
// recording.
void printOpeningLines(const RunState& run, const BlockLoopSettings& settings,
                       ConsolePort& console) {
    console.print("\n");
    console.print(run.inPlace() ? "DON'T press ESC to interrupt...\n"
                                : "Press ESC to interrupt...\n");
    console.print("\n");
    printFormatted(console, "Demodulating %d byte blocks...\n", sample_formats::kVocBlockSamples);
    SignedFigure odd = signedFigure(settings.oddAdjust);
    SignedFigure even = signedFigure(settings.evenAdjust);
    SignedFigure coarse = signedFigure(settings.timing.coarseTiming);
    SignedFigure fine = signedFigure(settings.timing.fineTiming);
    printFormatted(console, "   /O%c%ld  /E%c%ld  /C%c%ld  /F%c%ld\n", odd.sign, odd.magnitude,
                   even.sign, even.magnitude, coarse.sign, coarse.magnitude, fine.sign,
                   fine.magnitude);
}

// A .VOC sound block gives its sample count, or says why the loop must end here.
struct BlockSize {
    bool ok = false;
    LoopEnd end = LoopEnd::EndOfInput;
    uint16_t samples = 0;
    uint8_t type = sample_formats::kVocSoundBlock;
};

// The ends that have a message print it, as the last thing the loop prints.
void printEnd(ConsolePort& console, const LoopResult& end) {
    if (std::string message = loopEndMessage(end); !message.empty()) console.print(message + "\n");
}

BlockSize readVocBlockHead(ByteStream& input, int16_t adjustment) {
    uint8_t head[sample_formats::kVocBlockHeadLength];
    ByteStream::ReadResult read = input.read(head, sizeof head);
    if (read.failed) return {false, LoopEnd::ReadFailed};
    if (read.count < sizeof head) return {false, LoopEnd::EndOfInput};

    sample_formats::VocBlockHead block = sample_formats::decodeVocBlockHead(head);
    if (block.type != sample_formats::kVocSoundBlock) {
        return {false, LoopEnd::UnsupportedBlock, 0, block.type};
    }
    if (block.size > sample_formats::kVocLargestBlockSize) {
        return {false, LoopEnd::BlockTooBig};
    }
    // Any other block would reach outside the sample buffer.
    int32_t samples = static_cast<int32_t>(block.size) - 2;
    if (!blockTakesAdjustment(samples, adjustment)) {
        return {false, LoopEnd::BlockTooSmall};
    }
    return {true, LoopEnd::EndOfInput, static_cast<uint16_t>(samples)};
}

LoopResult walkBlocks(RunState& run, const BlockLoopSettings& settings,
                      const DemodulatorTable& table, ConsolePort& console) {
    ByteStream& input = *run.input;
    for (;;) {
        if (console.keyWaiting()) {
            if (console.readKey() == ConsolePort::kEscape) {
                console.print("\n*** INTERRUPTED ***\n");
                return {LoopEnd::Interrupted};
            }
            console.print("\a");
        }
        if (run.inPlace()) input.seek(run.readPosition);

        const int16_t adjustment = (run.blocksDone & 1) ? settings.oddAdjust : settings.evenAdjust;
        if (settings.fileKind == FileKind::Voc) {
            BlockSize size = readVocBlockHead(input, adjustment);
            if (!size.ok) {
                LoopResult end{size.end, size.type};
                printEnd(console, end);
                return end;
            }
            run.blockLength = size.samples;
        } else {
            run.blockLength = sample_formats::kFixedBlockSamples;
        }

        const uint16_t samplesRead = run.blockLength;
        carrySample(run.samples, samplesRead);
        ByteStream::ReadResult read = input.read(run.samples.slots.data() + 1, samplesRead);
        if (read.failed) return {LoopEnd::ReadFailed};
        if (read.count < samplesRead) return {LoopEnd::EndOfInput};
        run.readPosition = input.tell();
        run.pixels.writer.readerAt(run.readPosition);

        ConditionedBlock block =
            conditionBlock(run.samples, samplesRead, adjustment, settings.zeroCentered);
        run.blockLength = block.length;
        run.blockAverage = block.blockAverage;
        run.bias = block.bias;

        if (!demodulateBlock(run.pixels, run.samples, run.blockLength, run.bias, table,
                             settings.timing)) {
            return {LoopEnd::WriteFailed};
        }
        ++run.blocksDone;
        printFormatted(
            console, "  demodulated %lld blocks (%lld bytes) so far.  avg=%ld.  bias=%d.\r",
            static_cast<long long>(run.blocksDone), static_cast<long long>(run.readPosition),
            static_cast<long>(run.blockAverage), run.bias);
    }
}

} // namespace

LoopResult runBlockLoop(RunState& run, const BlockLoopSettings& settings,
                        const DemodulatorTable& table, ConsolePort& console) {
    printOpeningLines(run, settings, console);
    run.blocksDone = 0;
    startPixelStream(run.pixels);

    LoopResult result = walkBlocks(run, settings, table, console);
    result.imageWriteFailed =
        result.end == LoopEnd::WriteFailed || !run.pixels.writer.finishImage();
    return result;
}

bool endedAtRecordingEnd(const LoopResult& result) {
    return result.end == LoopEnd::EndOfInput ||
           (result.end == LoopEnd::UnsupportedBlock &&
            result.blockType == sample_formats::kVocTerminator);
}

std::string loopEndMessage(const LoopResult& result) {
    switch (result.end) {
    case LoopEnd::UnsupportedBlock: {
        char line[48];
        std::snprintf(line, sizeof line, "Block header ID %02X is not supported.",
                      result.blockType);
        return line;
    }
    case LoopEnd::BlockTooBig: return "Input file block size too big.";
    case LoopEnd::BlockTooSmall: return "Input file block size too small.";
    case LoopEnd::Interrupted:
    case LoopEnd::EndOfInput:
    case LoopEnd::ReadFailed:
    case LoopEnd::WriteFailed: break;
    }
    return {};
}

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demod/block_loop.h"
#include "demod/memory_stream.h"
#include "frontend/command_line.h"
#include "frontend/sample_files.h"
#include "testkit/recordings.h"
#include "testkit/reference_walk.h"
#include "testkit/scripted_console.h"

namespace {

using recordings::Bytes;

DemodSettings settingsFor(const std::vector<std::string>& arguments) {
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    DemodSettings settings;
    ScriptedConsole console;
    EXPECT_TRUE(readCommandLine(settings, views, console)) << console.printed;
    return settings;
}

const DemodulatorTable& table() {
    static const DemodulatorTable built = [] {
        DemodulatorTable t;
        t.entries.reset(new uint8_t[DemodulatorTable::kSize]);
        fillDemodulatorTable(t.entries.get(), 255, false);
        return t;
    }();
    return built;
}

struct LoopRun {
    LoopResult result;
    std::string printed;
    Bytes image; // the output file, or the input file after an in-place run
    int64_t blocksDone = 0;
};

// Sets the run up as the opened sample files leave it (header read into the sample buffer,
// in-place read position after it) and runs the loop over streams in memory.
LoopRun
runLoop(const std::vector<std::string>& arguments, const Bytes& file, const std::string& keys = {},
        bool inPlace = false,
        const std::function<void(MemoryStream& input, MemoryStream& output)>& prepare = {}) {
    DemodSettings settings = settingsFor(arguments);
    auto run = std::make_unique<RunState>();
    MemoryStream input(file), output;
    if (prepare) prepare(input, output);
    run->input = &input;
    ScriptedConsole console(keys);
    EXPECT_TRUE(readSampleHeader(settings, *run, console)) << console.printed;
    if (inPlace) {
        startInPlace(*run, HeldPixels([] { return std::make_unique<MemoryStream>(); }, 10000));
    } else {
        startWritingTo(*run, output);
    }

    LoopRun result;
    result.result = runBlockLoop(*run, blockLoopSettings(settings), table(), console);
    result.printed = console.printed;
    result.image = inPlace ? input.bytes() : output.bytes();
    result.blocksDone = run->blocksDone;
    return result;
}

std::string progressLine(int blocks, long bytes, long average, int bias) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "  demodulated %d blocks (%ld bytes) so far.  avg=%ld.  bias=%d.\r", blocks,
                  bytes, average, bias);
    return line;
}

const std::string kOpening = "\nPress ESC to interrupt...\n\nDemodulating 32762 byte blocks...\n";

TEST(BlockLoop, OpeningLinesShowTheFactors) {
    const Bytes terminated =
        recordings::concat(recordings::vocFile({}, false), recordings::vocBlockHead(0, 0));
    EXPECT_EQ(runLoop({"p.voc"}, terminated).printed,
              kOpening + "   /O+2  /E+3  /C-601  /F+0\nBlock header ID 00 is not supported.\n");
    EXPECT_EQ(runLoop({"p.bin", "/F-2147483648", "/C-32768", "/O-256"}, {}).printed,
              kOpening + "   /O-256  /E+0  /C-32768  /F-2147483648\n");
    EXPECT_EQ(runLoop({"p.wav", "/F+5"}, recordings::wavFile({}), "", true).printed,
              "\nDON'T press ESC to interrupt...\n\nDemodulating 32762 byte blocks...\n"
              "   /O+0  /E+0  /C-480  /F+5\n");
}

TEST(BlockLoop, ProgressCountsEveryByteReadSoFar) {
    // A constant 130 gives average 130 and bias 2 on every block but the first, whose carried
    // slot still holds 0 (or a header byte).
    Bytes level(2 * 32768, 130);
    LoopRun bin = runLoop({"p.bin"}, level);
    EXPECT_EQ(bin.printed, kOpening + "   /O+0  /E+0  /C-480  /F+0\n" +
                               progressLine(1, 32768, 130, 2) + progressLine(2, 65536, 130, 2));
    EXPECT_EQ(bin.blocksDone, 2);

    LoopRun shortTail = runLoop({"p.bin"}, Bytes(32768 + 100, 130));
    EXPECT_EQ(shortTail.blocksDone, 1) << "the partial block is dropped whole";
    EXPECT_EQ(shortTail.image.size(), 32767u - 32767u / 480);

    LoopRun wav = runLoop({"p.wav"}, recordings::wavFile(Bytes(32768, 130)));
    EXPECT_NE(wav.printed.find(progressLine(1, 44 + 32768, 130, 2)), std::string::npos)
        << wav.printed;

    LoopRun voc = runLoop({"p.voc"}, recordings::vocFile({Bytes(32762, 130)}));
    EXPECT_NE(voc.printed.find(progressLine(1, 26 + 6 + 32762, 130, 2)), std::string::npos)
        << voc.printed;

    EXPECT_EQ(runLoop({"p.bin"}, {}).blocksDone, 0);
    EXPECT_TRUE(runLoop({"p.bin"}, {}).image.empty());
}

// Each end of the loop, with what it prints after the opening lines and whether the pixels of
// the blocks before it reach the image.
struct EndCase {
    std::string name;
    std::vector<std::string> arguments;
    Bytes file;
    std::string keys;
    LoopEnd end;
    std::string message;
    int64_t blocks;
};

TEST(BlockLoop, EveryEndOfTheLoop) {
    const Bytes block(1000, 140);
    auto voc = [&](const Bytes& tail) {
        return recordings::concat(recordings::vocFile({block}, false), tail);
    };
    const EndCase cases[] = {
        {"terminator",
         {"p.voc"},
         voc(recordings::vocBlockHead(0, 0)),
         "",
         LoopEnd::UnsupportedBlock,
         "Block header ID 00 is not supported.\n",
         1},
        {"type 2",
         {"p.voc"},
         voc(recordings::vocBlockHead(2, 10)),
         "",
         LoopEnd::UnsupportedBlock,
         "Block header ID 02 is not supported.\n",
         1},
        {"type 0xAB",
         {"p.voc"},
         voc(recordings::vocBlockHead(0xAB, 10)),
         "",
         LoopEnd::UnsupportedBlock,
         "Block header ID AB is not supported.\n",
         1},
        {"size 32769",
         {"p.voc"},
         voc(recordings::vocBlockHead(1, 32769)),
         "",
         LoopEnd::BlockTooBig,
         "Input file block size too big.\n",
         1},
        {"size 65536",
         {"p.voc"},
         voc(recordings::vocBlockHead(1, 65536)),
         "",
         LoopEnd::BlockTooBig,
         "Input file block size too big.\n",
         1},
        {"size 2^24-1",
         {"p.voc"},
         voc(recordings::vocBlockHead(1, 0xFFFFFF)),
         "",
         LoopEnd::BlockTooBig,
         "Input file block size too big.\n",
         1},
        {"size 2: no sample",
         {"p.voc"},
         voc(recordings::vocBlockHead(1, 2)),
         "",
         LoopEnd::BlockTooSmall,
         "Input file block size too small.\n",
         1},
        {"size 0",
         {"p.voc"},
         voc(recordings::vocBlockHead(1, 0)),
         "",
         LoopEnd::BlockTooSmall,
         "Input file block size too small.\n",
         1},
        // The second block is odd: /O+2 repeats 2 samples, more than the 1 it holds.
        {"repeat longer than block",
         {"p.voc"},
         voc(recordings::concat(recordings::vocBlockHead(1, 3), {7})),
         "",
         LoopEnd::BlockTooSmall,
         "Input file block size too small.\n",
         1},
        {"shortened to nothing",
         {"p.voc", "/O-1"},
         voc(recordings::concat(recordings::vocBlockHead(1, 3), {7})),
         "",
         LoopEnd::BlockTooSmall,
         "Input file block size too small.\n",
         1},
        {"terminator byte at the end", {"p.voc"}, voc({0}), "", LoopEnd::EndOfInput, "", 1},
        {"short block head", {"p.voc"}, voc({1, 0x10}), "", LoopEnd::EndOfInput, "", 1},
        {"short samples",
         {"p.voc"},
         voc(recordings::concat(recordings::vocBlockHead(1, 102), Bytes(99, 5))),
         "",
         LoopEnd::EndOfInput,
         "",
         1},
        {"end of .bin", {"p.bin"}, Bytes(3 * 32768 - 1, 128), "", LoopEnd::EndOfInput, "", 2},
        {"ESC first",
         {"p.bin"},
         Bytes(3 * 32768, 128),
         "\x1b",
         LoopEnd::Interrupted,
         "\n*** INTERRUPTED ***\n",
         0},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRun run = runLoop(c.arguments, c.file, c.keys);
        EXPECT_EQ(run.result.end, c.end);
        EXPECT_FALSE(run.result.imageWriteFailed);
        EXPECT_EQ(run.blocksDone, c.blocks);
        // What follows the settings line and the blocks' progress lines.
        std::size_t settingsEnd = run.printed.find('\n', run.printed.find("/F"));
        std::size_t lastProgress = run.printed.rfind('\r');
        std::size_t from = lastProgress == std::string::npos ? settingsEnd : lastProgress;
        EXPECT_EQ(run.printed.substr(from + 1), c.message) << run.printed;
        // finishImage wrote what the blocks before the end gave.
        EXPECT_EQ(run.image.empty(), c.blocks == 0);
    }
}

TEST(BlockLoop, KeysRingTheBellOncePerBlockUntilEsc) {
    LoopRun run = runLoop({"p.bin"}, Bytes(6 * 32768, 128), "abc\x1bzz");
    EXPECT_EQ(run.result.end, LoopEnd::Interrupted);
    EXPECT_EQ(run.blocksDone, 3);
    std::string afterSettings = run.printed.substr(run.printed.find("/F+0\n") + 5);
    std::string expected;
    for (int block = 1; block <= 3; ++block)
        expected.append("\a").append(progressLine(block, block * 32768L, 128, 0));
    expected += "\n*** INTERRUPTED ***\n";
    EXPECT_EQ(afterSettings, expected);
    EXPECT_EQ(run.image.size(), 3u * 32767 - 3u * 32767 / 480) << "all of three blocks is written";
}

TEST(BlockLoop, ReadAndWriteFailuresEndTheRun) {
    LoopRun unreadable = runLoop({"p.bin"}, Bytes(32768, 1), "", false,
                                 [](MemoryStream& input, MemoryStream&) { input.failReads(); });
    EXPECT_EQ(unreadable.result.end, LoopEnd::ReadFailed);
    EXPECT_EQ(unreadable.blocksDone, 0);

    // The device takes 8 chunks: the walk fails at the ninth, in the second block, which gets no
    // progress line.
    LoopRun full =
        runLoop({"p.bin", "/C+0"}, Bytes(4 * 32768, 1), "", false,
                [](MemoryStream&, MemoryStream& output) { output.limitWrites(8 * 4096); });
    EXPECT_EQ(full.result.end, LoopEnd::WriteFailed);
    EXPECT_TRUE(full.result.imageWriteFailed);
    EXPECT_EQ(full.blocksDone, 1);
    EXPECT_EQ(full.printed.find(progressLine(2, 65536, 1, 129)), std::string::npos);
    EXPECT_EQ(full.image.size(), 8u * 4096);

    // Only the final write of the pixels still buffered fails.
    LoopRun finalWrite =
        runLoop({"p.bin", "/C+0"}, Bytes(32768, 1), "", false,
                [](MemoryStream&, MemoryStream& output) { output.limitWrites(7 * 4096 + 100); });
    EXPECT_EQ(finalWrite.result.end, LoopEnd::EndOfInput);
    EXPECT_TRUE(finalWrite.result.imageWriteFailed);
}

// The conditioned blocks as the rules lay them out, walked by the step-by-step model.
TEST(BlockLoop, CarriedSamplesDmaTailsAndZeroCentringAcrossBlocks) {
    const Bytes first = recordings::noiseSamples(10, 1), second = recordings::noiseSamples(5, 2),
                third = recordings::noiseSamples(12, 3);
    const Bytes file = recordings::vocFile({first, second, third});
    LoopRun run = runLoop({"p.voc", "/C-4", "/E+2", "/O-1", "/Z"}, file);
    ASSERT_EQ(run.blocksDone, 3);

    auto centred = [](Bytes b) {
        for (auto& v : b) v = static_cast<uint8_t>(v + 128);
        return b;
    };
    // Block 1 (even, +2): slot 0 carries slot 9, which still holds header byte 9; the two
    // samples before the last are repeated over the last and beyond it.
    const Bytes c1 = centred(first), c2 = centred(second), c3 = centred(third);
    const Bytes b1 = {file[9], c1[0], c1[1], c1[2], c1[3], c1[4],
                      c1[5],   c1[6], c1[7], c1[8], c1[7], c1[8]};
    // Block 2 (odd, -1): slot 0 carries slot 4 of block 1; the block ends one slot early.
    const Bytes b2 = {c1[3], c2[0], c2[1], c2[2]};
    // Block 3 (even, +2) is longer than block 2: it carries slot 11, left there by block 1's tail.
    const Bytes b3 = {c1[8], c3[0], c3[1], c3[2], c3[3],  c3[4], c3[5],
                      c3[6], c3[7], c3[8], c3[9], c3[10], c3[9], c3[10]};

    ReferenceWalk model;
    for (const Bytes* block : {&b1, &b2, &b3}) {
        uint32_t sum = 0;
        for (uint8_t v : *block) sum += v;
        auto length = static_cast<uint16_t>(block->size());
        auto bias = static_cast<uint8_t>((sum + length / 2) / length - 128);
        referenceWalk(model, block->data(), length, bias, table().entries.get(), -4, 0);
    }
    EXPECT_EQ(run.image, model.pixels);
}

} // namespace

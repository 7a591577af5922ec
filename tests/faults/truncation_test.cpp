#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/support/tulma_run.h"

// Every cut of a recording is something a user meets: a transfer that stopped, a full disk at
// recording time. Each must end normally or with one of the tool's messages, and the image must
// hold exactly the pixels of the blocks that were read whole.

namespace {

using recordings::Bytes;
using namespace tulma_text;

Bytes firstBytes(const Bytes& file, std::size_t length) {
    return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

// What the run over the whole file printed and wrote: the reference for every cut.
struct FullRun {
    std::vector<std::string> progress;
    Bytes image;
};

FullRun runWhole(const std::string& input, const Bytes& file) {
    NormalRun whole = normalRun(input, file);
    return {progressLines(whole.run.output), whole.image};
}

std::string expectedText(const std::string& factors, const FullRun& whole, std::size_t blocks,
                         const std::string& endMessage) {
    std::string text = kTableLine + opening(false, factors);
    for (std::size_t i = 0; i < blocks; ++i) text += whole.progress[i] + "\r";
    return text + endMessage + closing(static_cast<long>(blocks));
}

// Runs tulma on the first `length` bytes of `file` and checks the whole outcome.
void checkCut(const std::string& input, const Bytes& file, std::size_t length,
              std::size_t headerLength, const std::string& factors, const FullRun& whole,
              std::size_t blocks, std::size_t pixels, const std::string& endMessage) {
    SCOPED_TRACE(input + " cut to " + std::to_string(length) + " bytes");
    TempFolder folder;
    const Bytes cut = firstBytes(file, length);
    folder.write(input, cut);
    ToolRun run = runTulmaIn(folder, {input, "out.img"});
    expectCleanEnd(run);
    EXPECT_EQ(folder.read(input), cut) << "the recording was changed";
    if (length < headerLength) {
        std::string upper = input;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(run.output, "*** ERROR: could not skip header on input file: " + upper + "\n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_FALSE(folder.exists("out.img"))
            << "the output is opened only after the input passed";
        return;
    }
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, expectedText(factors, whole, blocks, endMessage));
    ASSERT_LE(pixels, whole.image.size());
    EXPECT_TRUE(folder.read("out.img") == firstBytes(whole.image, pixels))
        << "the image is not the pixels of the " << blocks << " blocks read";
}

TEST(Truncation, EveryCutOfAMultiBlockVoc) {
    // Three sound blocks of different lengths, then a terminator block head. The first and third
    // block take the even adjustment +3, the second the odd +2; 127 visits stay below the drop at
    // 601.
    const std::vector<Bytes> blocks = {recordings::noiseSamples(40, 1),
                                       recordings::noiseSamples(37, 2),
                                       recordings::noiseSamples(45, 3)};
    const Bytes file =
        recordings::concat(recordings::vocFile(blocks, false), recordings::vocBlockHead(0, 0));
    const std::size_t pixelsAfter[] = {0, 40 + 3 - 1, 40 + 3 - 1 + 37 + 2 - 1,
                                       40 + 3 - 1 + 37 + 2 - 1 + 45 + 3 - 1};
    std::size_t blockEnds[3];
    std::size_t end = 26;
    for (std::size_t i = 0; i < blocks.size(); ++i) blockEnds[i] = end += 6 + blocks[i].size();

    const std::string factors = "/O+2  /E+3  /C-601  /F+0";
    const FullRun whole = runWhole("pass.voc", file);
    ASSERT_EQ(whole.progress.size(), 3u);
    ASSERT_EQ(whole.image.size(), pixelsAfter[3]);
    for (std::size_t length = 0; length <= file.size(); ++length) {
        std::size_t read = 0;
        while (read < 3 && blockEnds[read] <= length) ++read;
        const bool terminatorRead = length >= blockEnds[2] + 6;
        checkCut("pass.voc", file, length, 26, factors, whole, read, pixelsAfter[read],
                 terminatorRead ? "Block header ID 00 is not supported.\n" : "");
    }
}

TEST(Truncation, EveryCutOfASmallWav) {
    // Under one block of samples: every cut from the header on gives the opening lines, no block
    // and an empty image.
    const Bytes file = recordings::wavFile(recordings::noiseSamples(100, 4));
    const FullRun whole = runWhole("pass.wav", file);
    ASSERT_TRUE(whole.progress.empty());
    for (std::size_t length = 0; length <= file.size(); ++length) {
        checkCut("pass.wav", file, length, 44, "/O+0  /E+0  /C-480  /F+0", whole, 0, 0, "");
    }
}

TEST(Truncation, CutsOfAThreeBlockWavAroundItsBlockEnds) {
    const Bytes file = recordings::wavFile(recordings::noiseSamples(3 * 32768 - 1, 5));
    const FullRun whole = runWhole("pass.wav", file);
    ASSERT_EQ(whole.progress.size(), 2u) << "the third block is one sample short";
    // 32767 visits a block, one in 480 dropped, counting on across blocks.
    auto pixels = [](std::size_t blocks) { return blocks * 32767 - blocks * 32767 / 480; };
    ASSERT_EQ(whole.image.size(), pixels(2));
    for (std::size_t samples :
         {std::size_t{0}, std::size_t{1}, std::size_t{32767}, std::size_t{32768},
          std::size_t{32769}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537},
          std::size_t{3 * 32768 - 1}}) {
        const std::size_t blocks = samples / 32768;
        checkCut("pass.wav", file, 44 + samples, 44, "/O+0  /E+0  /C-480  /F+0", whole, blocks,
                 pixels(blocks), "");
    }
}

} // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/support/tulma_run.h"

namespace {

using recordings::Bytes;
using namespace tulma_text;

// Pixels from blocks of the given adjusted lengths with only a coarse drop factor -n: every
// block gives length - 1 visits, and one visit in n is dropped, counting on across blocks.
std::size_t pixelsWithDrops(const std::vector<long>& lengths, long n) {
    long visits = 0;
    for (long length : lengths) visits += length - 1;
    return static_cast<std::size_t>(visits - visits / n);
}

TEST(TulmaEndToEnd, ThreeBlockWavPrintsEveryLineAndTheImageHasTheCountedLength) {
    TempFolder folder;
    folder.write("pass.wav", recordings::wavFile(Bytes(3 * 32768 + 10, 131)));
    ToolRun run = runTulmaIn(folder, {"pass.wav", "pass.img"});
    std::string expected = kTableLine + opening(false, "/O+0  /E+0  /C-480  /F+0");
    for (long block = 1; block <= 3; ++block) {
        expected += "  demodulated " + std::to_string(block) + " blocks (" +
                    std::to_string(44 + block * 32768) + " bytes) so far.  avg=131.  bias=3.\r";
    }
    expected += closing(3);
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(folder.read("pass.img").size(), pixelsWithDrops({32768, 32768, 32768}, 480));
}

TEST(TulmaEndToEnd, MultiBlockVocWithItsDefaults) {
    // Five sound blocks of 32762 samples, then a terminator: even blocks are lengthened by 3,
    // odd ones by 2, and one visit in 601 is dropped.
    std::vector<Bytes> blocks;
    for (uint32_t i = 0; i < 5; ++i) blocks.push_back(recordings::noiseSamples(32762, i + 1));
    TempFolder folder;
    folder.write("pass.voc", recordings::concat(recordings::vocFile(blocks, false),
                                                recordings::vocBlockHead(0, 0)));
    ToolRun run = runTulmaIn(folder, {"pass.voc", "pass.img"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(countOf(run.output, "\r"), 5);
    EXPECT_NE(run.output.find("  demodulated 1 blocks (32794 bytes) so far."), std::string::npos);
    EXPECT_NE(run.output.find("\rBlock header ID 00 is not supported.\n" + closing(5)),
              std::string::npos)
        << run.output;
    EXPECT_EQ(folder.read("pass.img").size(),
              pixelsWithDrops({32765, 32764, 32765, 32764, 32765}, 601));
}

TEST(TulmaEndToEnd, EscFromThePipeKeepsWhatWasDemodulated) {
    TempFolder folder;
    folder.write("pass.bin", recordings::noiseSamples(10 * 32768));
    ToolRun run = runTulmaIn(folder, {"pass.bin", "pass.img", "/C+0"}, "k\x1b");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(countOf(run.output, "\a"), 1);
    EXPECT_NE(run.output.find("so far.  avg=127.  bias=255.\r\n*** INTERRUPTED ***\n" + closing(1)),
              std::string::npos)
        << run.output;
    EXPECT_EQ(folder.read("pass.img").size(), 32767u);
}

TEST(TulmaEndToEnd, AReadErrorIsReportedWithStatus1) {
    // Reading the start of a process's own memory file fails with an I/O error.
    TempFolder folder;
    std::filesystem::create_symlink("/proc/self/mem", folder / "broken.bin");
    ToolRun run = runTulmaIn(folder, {"broken.bin", "out.img"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, kTableLine + opening(false, "/O+0  /E+0  /C-480  /F+0") +
                              "*** ERROR: could not read input file: BROKEN.BIN\n" + closing(0));
}

} // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/support/tulma_run.h"

// Images that cannot be stored on a full device: each failure is reported, the exit status is 1,
// and a recording with an output name is left as it was.

namespace {

using recordings::Bytes;
using namespace tulma_text;

struct FullDeviceCase {
    std::string name;
    bool inPlace;        // the recording itself is the full device
    std::size_t samples; // of the recording, when it is a file
    std::string message; // what the run prints before its closing line, if anything
    bool endsInTheWalk;  // the failed write ends the run inside a block
};

TEST(BadOutput, AFullDeviceIsReportedWithStatus1) {
    const std::string toFile = "*** ERROR: could not write output file: full.img\n";
    const FullDeviceCase cases[] = {
        // 40 blocks give far more than the stream under the pixel buffer holds back, so a write
        // fails during the walk; a single block's pixels fail only when the image is finished.
        {"failing in the walk", false, 40 * 32768, toFile, true},
        {"failing at the end", false, 32768, toFile, false},
        {"no pixel at all: nothing fails", false, 100, "", false},
        // A device that reads as endless zeros and takes no byte: the run goes ahead in place and
        // ends at the first write that fails, instead of reading for ever.
        {"in place", true, 0, "*** ERROR: could not write output file: FULL.BIN\n", true},
    };
    for (const FullDeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Bytes recording = recordings::noiseSamples(c.samples, 3);
        if (c.inPlace) {
            std::filesystem::create_symlink("/dev/full", folder / "full.bin");
        } else {
            folder.write("pass.bin", recording);
            std::filesystem::create_symlink("/dev/full", folder / "full.img");
        }
        const ToolRun run = c.inPlace ? runTulmaIn(folder, {"full.bin"}, "y")
                                      : runTulmaIn(folder, {"pass.bin", "full.img"});
        expectCleanEnd(run);
        const int progress = countOf(run.output, "\r");
        EXPECT_TRUE(run.output.ends_with(c.message + closing(progress))) << run.output;
        EXPECT_EQ(countOf(run.output, "*** ERROR: "), c.message.empty() ? 0 : 1);
        EXPECT_EQ(run.exitStatus, c.message.empty() ? 0 : 1);
        if (c.endsInTheWalk) {
            EXPECT_LT(progress, c.inPlace ? 20 : 40)
                << "the run ends in the block whose write failed";
        } else {
            EXPECT_EQ(progress, static_cast<int>(c.samples / 32768))
                << "every block was demodulated";
        }
        if (!c.inPlace) {
            EXPECT_TRUE(folder.read("pass.bin") == recording);
        }
    }
}

TEST(BadOutput, AnAbsoluteDeviceNameIsAnOptionAndRefused) {
    // Every argument that starts with '/' is an option: /dev/full names the option letter d.
    TempFolder folder;
    folder.write("pass.bin", recordings::noiseSamples(100, 1));
    ToolRun run = runTulmaIn(folder, {"pass.bin", "/dev/full"});
    expectCleanEnd(run);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("*** ERROR: Invalid command line option: d.  Usage is:\n"),
              std::string::npos);
    EXPECT_EQ(folder.read("pass.bin"), recordings::noiseSamples(100, 1));
}

} // namespace

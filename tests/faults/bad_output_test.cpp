#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/fault_checks.h"
#include "testkit/recordings.h"
#include "tests/support/tulma_run.h"

// Images that cannot be stored: each failure is reported, the exit status is 1 and the recording
// is left as it was.

namespace {

using recordings::Bytes;
using namespace tulma_text;

enum class Place { FullDevice, MissingFolder, Folder };

struct OutputCase {
    std::string name;
    Place place;
    std::string output;
    std::size_t samples;
    std::string expectedEnd; // what the run prints last
    bool opened;             // the output could be opened, so the run went ahead
};

TEST(BadOutput, EveryFailureIsReportedWithStatus1) {
    const std::string writeFailed = "*** ERROR: could not write output file: full.img\n";
    const std::vector<OutputCase> cases = {
        // 40 blocks give far more than the stream under the pixel buffer holds back, so a write
        // fails during the walk; a single block's pixels fail only when the image is finished.
        {"full device, failing in the walk", Place::FullDevice, "full.img", 40 * 32768, writeFailed, true},
        {"full device, failing at the end", Place::FullDevice, "full.img", 32768, writeFailed, true},
        {"full device, no pixel at all", Place::FullDevice, "full.img", 100, "", true},
        {"a missing folder", Place::MissingFolder, "nofolder/out.img", 32768,
         "*** ERROR: could not open output file for fwrite(): nofolder/out.img\n", false},
        {"a folder", Place::Folder, "images", 32768,
         "*** ERROR: could not open output file for fwrite(): images\n", false},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Bytes recording = recordings::noiseSamples(c.samples, 3);
        folder.write("pass.bin", recording);
        if (c.place == Place::FullDevice) std::filesystem::create_symlink("/dev/full", folder / c.output);
        if (c.place == Place::Folder) std::filesystem::create_directory(folder / c.output);

        ToolRun run = runTulmaIn(folder, {"pass.bin", c.output});
        expectCleanEnd(run);
        EXPECT_EQ(folder.read("pass.bin"), recording);
        if (!c.opened) {
            EXPECT_EQ(run.output, c.expectedEnd);
            EXPECT_EQ(run.exitStatus, 1);
            continue;
        }
        const int progress = countOf(run.output, "\r");
        EXPECT_TRUE(run.output.ends_with(c.expectedEnd + closing(progress))) << run.output;
        EXPECT_EQ(countOf(run.output, "*** ERROR: "), c.expectedEnd.empty() ? 0 : 1);
        EXPECT_EQ(run.exitStatus, c.expectedEnd.empty() ? 0 : 1) << "nothing to write cannot fail";
    }
}

TEST(BadOutput, InPlaceOverAFullDevice) {
    // A device that reads as endless zeros and takes no byte: the run goes ahead in place and
    // ends at the first write that fails, instead of reading for ever.
    TempFolder folder;
    std::filesystem::create_symlink("/dev/full", folder / "full.bin");
    ToolRun run = runTulmaIn(folder, {"full.bin"}, "y");
    expectCleanEnd(run);
    EXPECT_EQ(run.exitStatus, 1);
    const int progress = countOf(run.output, "\r");
    EXPECT_TRUE(run.output.ends_with("*** ERROR: could not write output file: FULL.BIN\n" + closing(progress)))
        << run.output;
    EXPECT_LT(progress, 20);
}

TEST(BadOutput, AnAbsoluteDeviceNameIsAnOptionAndRefused) {
    // Every argument that starts with '/' is an option: /dev/full names the option letter d.
    TempFolder folder;
    folder.write("pass.bin", recordings::noiseSamples(100, 1));
    ToolRun run = runTulmaIn(folder, {"pass.bin", "/dev/full"});
    expectCleanEnd(run);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("*** ERROR: Invalid command line option: d.  Usage is:\n"), std::string::npos);
    EXPECT_EQ(folder.read("pass.bin"), recordings::noiseSamples(100, 1));
}

} // namespace

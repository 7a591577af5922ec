#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/support/tulma_run.h"

// Writes that the system refuses with a signal: past a file-size limit (ulimit -f) and into a
// pipe whose reader has gone (| head -c 300). Neither may end the run unreported: a failed image
// write is a write failure like any other, and progress text nobody reads does not matter.

namespace {

using recordings::Bytes;
using namespace tulma_text;

Bytes firstBytes(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

struct SignalCase {
    std::string name;
    bool inPlace;
    std::optional<std::size_t> fileSizeLimit;
    std::optional<std::size_t> outputLimit;
};

TEST(WriteSignals, ARefusedWriteEndsNoRunUnreported) {
    const Bytes recording = recordings::noiseSamples(60 * 32768 + 9, 81);
    const NormalRun reference = normalRun("pass.bin", recording);
    const ToolRun& normal = reference.run;
    const Bytes& image = reference.image;
    TempFolder inPlaceFolder;
    inPlaceFolder.write("pass.bin", recording);
    const ToolRun inPlace = runTulmaIn(inPlaceFolder, {"pass.bin"}, "y");
    ASSERT_EQ(inPlace.exitStatus, 0);
    const std::size_t limit = 40000;
    ASSERT_GT(image.size(), limit);

    const SignalCase cases[] = {
        {"a file-size limit below the image", false, limit, std::nullopt},
        {"a file-size limit inside the recording, in place", true, limit, std::nullopt},
        {"standard output read in part", false, std::nullopt, 300},
        {"standard output read in part, in place", true, std::nullopt, 300},
        {"standard output never read", false, std::nullopt, 0},
        {"standard output never read, in place", true, std::nullopt, 0},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("pass.bin", recording);
        ToolStart start;
        start.input = c.inPlace ? "y" : "";
        start.fileSizeLimit = c.fileSizeLimit;
        start.outputLimit = c.outputLimit;
        std::vector<std::string> arguments = {"pass.bin"};
        if (!c.inPlace) arguments.push_back("out.img");
        const ToolRun run = runTool(tulmaBinary(), arguments, folder.path(), start);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0) << "the run was ended by a signal";
        EXPECT_EQ(run.errors, "");

        // Everything below the limit is the image; above it the file keeps its own bytes.
        const std::size_t stored = c.fileSizeLimit.value_or(image.size());
        const Bytes written = firstBytes(image, stored);
        if (c.inPlace) {
            EXPECT_TRUE(folder.read("pass.bin") ==
                        recordings::imageThenOwnBytes(written, recording));
        } else {
            EXPECT_TRUE(folder.read("out.img") == written);
            EXPECT_TRUE(folder.read("pass.bin") == recording);
        }
        if (c.fileSizeLimit) {
            const std::string name = c.inPlace ? "PASS.BIN" : "out.img";
            const std::string ending = "*** ERROR: could not write output file: " + name + "\n" +
                                       closing(countOf(run.output, "\r"));
            EXPECT_TRUE(run.output.ends_with(ending)) << run.output;
            EXPECT_EQ(run.exitStatus, 1);
        } else {
            const std::string& expected = (c.inPlace ? inPlace : normal).output;
            EXPECT_EQ(run.output, expected.substr(0, std::min(*c.outputLimit, expected.size())));
            EXPECT_EQ(run.exitStatus, 0) << "the run went to its end";
        }
    }
}

} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/support/tulma_run.h"

// A program started with a standard stream closed (`>&-`, `<&-`, by a daemon or a careless
// script) must not let the files it opens take their place: progress text written into the
// recording, or keys read from its samples, would corrupt it.

namespace {

using recordings::Bytes;
using namespace tulma_text;

struct ClosedCase {
    std::string name;
    std::vector<int> closed;
    bool inPlace;
    std::string keys;
    int exitStatus;
    bool outputSeen; // standard output is open, so what it prints is compared
};

TEST(ClosedStreams, AClosedStandardStreamTakesNoFilesPlace) {
    const Bytes recording = recordings::wavFile(recordings::noiseSamples(3 * 32768 + 17, 61));
    // The same run with every stream open: what each case must print and write.
    const NormalRun reference = normalRun("pass.wav", recording);
    const ToolRun& normal = reference.run;
    const Bytes& image = reference.image;

    const ClosedCase cases[] = {
        {"standard output, with an output name", {1}, false, "", 0, false},
        {"standard output, in place", {1}, true, "y", 0, false},
        {"standard input, with an output name: no key", {0}, false, "", 0, true},
        {"standard input, in place: the answer is N", {0}, true, "", 1, true},
        {"standard error", {2}, false, "", 0, true},
        {"all three, with an output name", {0, 1, 2}, false, "", 0, false},
        {"all three, in place", {0, 1, 2}, true, "", 1, false},
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("pass.wav", recording);
        ToolStart start;
        start.input = c.keys;
        start.closedStreams = c.closed;
        std::vector<std::string> arguments = {"pass.wav"};
        if (!c.inPlace) arguments.push_back("out.img");
        const ToolRun run = runTool(tulmaBinary(), arguments, folder.path(), start);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(run.errors, "");

        const bool refused = c.exitStatus != 0;
        if (c.outputSeen) {
            EXPECT_EQ(run.output, refused ? kPrompt + "\n" + kRefused : normal.output);
        }
        if (refused) {
            EXPECT_TRUE(folder.read("pass.wav") == recording)
                << "a refused overwrite changed the recording";
        } else if (c.inPlace) {
            EXPECT_TRUE(folder.read("pass.wav") == recordings::imageThenOwnBytes(image, recording))
                << "the file is not the image followed by its own bytes";
        } else {
            EXPECT_TRUE(folder.read("pass.wav") == recording) << "the recording was written to";
            EXPECT_TRUE(folder.read("out.img") == image)
                << "the image differs from a run with every stream";
        }
    }
}

} // namespace

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/faults/fault_checks.h"
#include "tests/support/recordings.h"
#include "tests/support/tulma_run.h"

// In place, the recording is the image's only home. Whatever stops the run and however many
// pixels the settings make, the file must end as exactly the image that a run with an output
// name writes, followed by the file's own bytes from that length on.

namespace {

using recordings::Bytes;

struct Recording {
    std::string name;
    Bytes bytes;
};

std::vector<Recording> recordingsOfEachKind() {
    std::vector<Bytes> vocBlocks;
    for (uint32_t i = 0; i < 6; ++i) vocBlocks.push_back(recordings::noiseSamples(9000 + 1000 * i, 40 + i));
    return {
        {"pass.bin", recordings::noiseSamples(5 * 32768 + 321, 31)},
        {"pass.wav", recordings::wavFile(recordings::noiseSamples(4 * 32768 + 5, 32))},
        {"pass.voc", recordings::vocFile(vocBlocks)},
    };
}

struct Settings {
    std::string name;
    std::vector<std::string> options;
};

const Settings kSettings[] = {
    {"the kind's start values", {}},
    {"a repeat after every pixel pair: twice the pixels", {"/C+2"}},
    {"both repeats and the longest DMA tails", {"/C+3", "/F+2", "/E+256", "/O+256"}},
    {"every visit dropped: no pixel at all", {"/C-1"}},
};

struct Keys {
    std::string name;
    std::string keys;
    bool interrupted;
};

const Keys kKeys[] = {
    {"to the end", "", false},
    {"ESC in the third block", "ab\x1b", true},
};

TEST(InPlace, TheFileEndsAsTheImageFollowedByItsOwnBytes) {
    for (const Recording& recording : recordingsOfEachKind()) {
        for (const Settings& settings : kSettings) {
            for (const Keys& keys : kKeys) {
                SCOPED_TRACE(recording.name + ", " + settings.name + ", " + keys.name);
                TempFolder folder;
                folder.write(recording.name, recording.bytes);
                folder.write("copy-" + recording.name, recording.bytes);

                std::vector<std::string> normal = {"copy-" + recording.name, "image.img"};
                normal.insert(normal.end(), settings.options.begin(), settings.options.end());
                ToolRun reference = runTulmaIn(folder, normal, keys.keys);
                expectCleanEnd(reference);
                ASSERT_EQ(reference.exitStatus, 0) << reference.output;

                std::vector<std::string> inPlace = {recording.name};
                inPlace.insert(inPlace.end(), settings.options.begin(), settings.options.end());
                ToolRun run = runTulmaIn(folder, inPlace, "y" + keys.keys);
                expectCleanEnd(run);
                ASSERT_EQ(run.exitStatus, 0) << run.output;
                EXPECT_EQ(countOf(run.output, "*** INTERRUPTED ***"), keys.interrupted ? 1 : 0);
                EXPECT_EQ(progressLines(run.output), progressLines(reference.output))
                    << "both runs read the same blocks";

                Bytes expected = folder.read("image.img");
                if (recording.bytes.size() > expected.size()) {
                    expected.insert(expected.end(), recording.bytes.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                                    recording.bytes.end());
                }
                const Bytes result = folder.read(recording.name);
                EXPECT_EQ(result.size(), expected.size());
                EXPECT_TRUE(result == expected) << "the file is not the image followed by its own bytes";
            }
        }
    }
}

} // namespace

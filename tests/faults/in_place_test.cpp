#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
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
    for (uint32_t i = 0; i < 6; ++i)
        vocBlocks.push_back(recordings::noiseSamples(9000 + 1000 * i, 40 + i));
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
    {"the kind's start values: fewer pixels than bytes", {}},
    {"no timing factor", {"/C+0"}},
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
                const NormalRun normal =
                    normalRun(recording.name, recording.bytes, settings.options, keys.keys);
                expectCleanEnd(normal.run);
                TempFolder folder;
                folder.write(recording.name, recording.bytes);

                std::vector<std::string> inPlace = {recording.name};
                inPlace.insert(inPlace.end(), settings.options.begin(), settings.options.end());
                ToolRun run = runTulmaIn(folder, inPlace, "y" + keys.keys);
                expectCleanEnd(run);
                ASSERT_EQ(run.exitStatus, 0) << run.output;
                EXPECT_EQ(countOf(run.output, "*** INTERRUPTED ***"), keys.interrupted ? 1 : 0);
                EXPECT_EQ(progressLines(run.output), progressLines(normal.run.output))
                    << "both runs read the same blocks";

                const Bytes expected = recordings::imageThenOwnBytes(normal.image, recording.bytes);
                const Bytes result = folder.read(recording.name);
                EXPECT_EQ(result.size(), expected.size());
                EXPECT_TRUE(result == expected)
                    << "the file is not the image followed by its own bytes";
            }
        }
    }
}

// Writes `size` bytes of noise to `path` a piece at a time, so that this process stays small:
// a child starts as a copy of it, and its peak memory is what the test measures.
void writeLargeRecording(const std::filesystem::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    const std::size_t piece = 1 << 16;
    for (std::size_t done = 0; done < size; done += piece) {
        const Bytes bytes = recordings::noiseSamples(std::min(piece, size - done),
                                                     static_cast<uint32_t>(done / piece));
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(out.good());
}

// Whether two files hold the same bytes, read a piece at a time.
bool sameContent(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (std::filesystem::file_size(a) != std::filesystem::file_size(b)) return false;
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    std::vector<char> x(1 << 16), y(1 << 16);
    while (first && second) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() ||
            !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
            return false;
    }
    return true;
}

TEST(InPlace, PixelsThatOutgrowTheSamplesWaitOnDiskNotInMemory) {
    // Both repeat factors make several pixels a sample: most of the picture is made before the
    // reader has passed its place, and would pile up in memory.
    const std::size_t size = 8 << 20;
    TempFolder folder;
    writeLargeRecording(folder / "pass.bin", size);
    std::filesystem::copy_file(folder / "pass.bin", folder / "copy.bin");

    const ToolRun normal = runTulmaIn(folder, {"copy.bin", "image.img", "/C+2", "/F+2"});
    ASSERT_EQ(normal.exitStatus, 0) << normal.output;
    const ToolRun inPlace = runTulmaIn(folder, {"pass.bin", "/C+2", "/F+2"}, "y");
    expectCleanEnd(inPlace);
    ASSERT_EQ(inPlace.exitStatus, 0) << inPlace.output;
    EXPECT_EQ(progressLines(inPlace.output), progressLines(normal.output));

    ASSERT_GT(std::filesystem::file_size(folder / "image.img"), 3 * size)
        << "the picture must outgrow the samples";
    EXPECT_TRUE(sameContent(folder / "pass.bin", folder / "image.img"))
        << "the file is not the picture of a normal run";

    const long heldMiB = 4;
    EXPECT_LE(inPlace.peakMemoryKiB, normal.peakMemoryKiB + heldMiB * 1024)
        << "in place used " << inPlace.peakMemoryKiB << " KiB, a normal run "
        << normal.peakMemoryKiB << " KiB";
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"pass.bin", "copy.bin", "image.img"}))
        << "a temporary file was left behind";
}

} // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/support/tulma_run.h"

// .VOC block heads of every type and of the sizes at and beyond every limit, with whole and
// short bodies: each ends the run with its message, never outside the sample buffer.

namespace {

using recordings::Bytes;
using namespace tulma_text;

const uint32_t kSizes[] = {0, 1, 2, 3, 32768, 32769, 65535, (1u << 24) - 1};

struct Outcome {
    std::string output;
    int exitStatus;
    Bytes image;
};

Outcome runVoc(const Bytes& file, const std::vector<std::string>& options) {
    TempFolder folder;
    folder.write("pass.voc", file);
    std::vector<std::string> arguments = {"pass.voc", "out.img"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ToolRun run = runTulmaIn(folder, arguments);
    expectCleanEnd(run);
    EXPECT_EQ(folder.read("pass.voc"), file) << "the recording was changed";
    return {run.output, run.exitStatus,
            folder.exists("out.img") ? folder.read("out.img") : Bytes{}};
}

std::string hexType(uint8_t type) {
    char text[64];
    std::snprintf(text, sizeof text, "Block header ID %02X is not supported.\n", type);
    return text;
}

TEST(VocBlockHead, EveryTypeButSoundEndsTheRunWithItsId) {
    // Each type meets one of the sizes in turn, so every type and every size are seen.
    for (int type = 0; type < 256; ++type) {
        if (type == 1) continue;
        const uint32_t size = kSizes[type % std::size(kSizes)];
        SCOPED_TRACE("type " + std::to_string(type) + ", size " + std::to_string(size));
        Bytes file = recordings::concat(recordings::vocFile({}, false),
                                        recordings::vocBlockHead(static_cast<uint8_t>(type), size));
        file = recordings::concat(file, recordings::noiseSamples(50, static_cast<uint32_t>(type)));
        Outcome run = runVoc(file, {});
        EXPECT_EQ(run.output, kTableLine + opening(false, "/O+2  /E+3  /C-601  /F+0") +
                                  hexType(static_cast<uint8_t>(type)) + closing(0));
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(run.image.empty());
    }
}

// A sound block head of the given size with `bodyBytes` samples behind it, demodulated with the
// first block's adjustment `evenAdjust` and no timing factor.
struct SoundCase {
    uint32_t size;
    int evenAdjust;
    std::size_t bodyBytes;
};

std::string factorText(int value) {
    std::string text(1, value < 0 ? '-' : '+');
    return text.append(std::to_string(value < 0 ? -value : value));
}

TEST(VocBlockHead, SoundBlockSizesAtEveryLimit) {
    const std::string tooSmall = "Input file block size too small.\n";
    const std::string tooBig = "Input file block size too big.\n";
    std::vector<SoundCase> cases;
    for (uint32_t size : kSizes) {
        for (int adjust : {3, 0, -1, 256, -256}) {
            const long samples = static_cast<long>(size) - 2;
            std::vector<std::size_t> bodies = {0};
            if (samples >= 1 && size <= 32768) {
                bodies = {static_cast<std::size_t>(samples), static_cast<std::size_t>(samples - 1)};
            }
            for (std::size_t body : bodies) cases.push_back({size, adjust, body});
        }
    }
    for (const SoundCase& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", /E" + factorText(c.evenAdjust) +
                     ", body of " + std::to_string(c.bodyBytes));
        const long samples = static_cast<long>(c.size) - 2;
        const long k = c.evenAdjust;
        Bytes file =
            recordings::concat(recordings::vocFile({}, false), recordings::vocBlockHead(1, c.size));
        file = recordings::concat(file, recordings::noiseSamples(c.bodyBytes, c.size));
        // A whole body is followed by a terminator block; a short one ends the file.
        if (samples >= 1 && c.bodyBytes == static_cast<std::size_t>(samples)) {
            file = recordings::concat(file, recordings::vocBlockHead(0, 0));
        }
        Outcome run = runVoc(file, {"/E" + factorText(c.evenAdjust), "/C+0"});
        EXPECT_EQ(run.exitStatus, 0);

        const std::string head =
            kTableLine + opening(false, "/O+2  /E" + factorText(c.evenAdjust) + "  /C+0  /F+0");
        ASSERT_TRUE(run.output.starts_with(head)) << run.output;
        std::string rest = run.output.substr(head.size());
        if (c.size > 32768) {
            EXPECT_EQ(rest, tooBig + closing(0));
        } else if (samples < 1 || (k > 0 && samples < k) || samples + k < 1) {
            EXPECT_EQ(rest, tooSmall + closing(0));
        } else if (c.bodyBytes < static_cast<std::size_t>(samples)) {
            EXPECT_EQ(rest, closing(0)) << "a short body is dropped without a message";
        } else {
            const std::string progress = "  demodulated 1 blocks (" +
                                         std::to_string(26 + 6 + samples) + " bytes) so far.  avg=";
            ASSERT_TRUE(rest.starts_with(progress)) << rest;
            EXPECT_TRUE(rest.ends_with(".\r" + hexType(0) + closing(1))) << rest;
            EXPECT_EQ(run.image.size(), static_cast<std::size_t>(samples + k - 1));
            continue;
        }
        EXPECT_TRUE(run.image.empty());
    }
}

TEST(VocBlockHead, ABadSecondHeadKeepsTheFirstBlocksImage) {
    // The second block takes the odd adjustment: the limits are tested with it.
    struct Case {
        std::string name;
        uint32_t secondSize;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"shortened below one slot", 6, {"/O-5"}, "Input file block size too small.\n"},
        {"repeat longer than the block", 6, {"/O+5"}, "Input file block size too small.\n"},
        {"too big", 40000, {}, "Input file block size too big.\n"},
        {"not sound", 0, {}, ""},
    };
    const Bytes first = recordings::noiseSamples(100, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = recordings::vocFile({first}, false);
        file = recordings::concat(file, c.name == "not sound"
                                            ? recordings::vocBlockHead(8, 4)
                                            : recordings::vocBlockHead(1, c.secondSize));
        file = recordings::concat(file, recordings::noiseSamples(10, 3));
        std::vector<std::string> options = c.options;
        options.push_back("/C+0");
        Outcome run = runVoc(file, options);
        const std::string message = c.name == "not sound" ? hexType(8) : c.message;
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(run.output.ends_with(".\r" + message + closing(1))) << run.output;
        EXPECT_EQ(run.image.size(), 100u + 3 - 1) << "the first block's pixels are written";
    }
}

} // namespace

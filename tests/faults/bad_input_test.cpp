#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/support/tulma_run.h"

// Inputs that are not what their name says, or no usable file at all.

namespace {

using recordings::Bytes;
using namespace tulma_text;

const std::string kBinFactors = "/O+0  /E+0  /C-480  /F+0";
const std::string kVocFactors = "/O+2  /E+3  /C-601  /F+0";
const std::string kWavRefused = "*** ERROR: I can't handle the input file format.\n"
                                "           Only mono eight bit .WAV files are supported!\n";

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes repeated(const Bytes& part, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = part[i % part.size()];
    return bytes;
}

struct JunkCase {
    std::string name;
    std::string input;
    Bytes content;
    std::string expected; // the whole output; progress lines are left out of the comparison
    int exitStatus;
    std::size_t imageLength; // with status 0
};

// The output with every progress line taken out, and how many there were.
std::string withoutProgress(const std::string& output, int& lines) {
    std::string rest;
    lines = 0;
    std::size_t at = 0;
    for (;;) {
        std::size_t start = output.find("  demodulated ", at);
        if (start == std::string::npos) break;
        std::size_t end = output.find('\r', start);
        if (end == std::string::npos) break;
        rest += output.substr(at, start - at);
        at = end + 1;
        ++lines;
    }
    return rest + output.substr(at);
}

TEST(BadInput, JunkAndEmptyFilesOfEachKind) {
    const Bytes noise = recordings::noiseSamples(70000, 77);
    const Bytes text =
        repeated(textBytes("This is not a recording, just a note about one.\n"), 3000);
    const Bytes wav = recordings::wavFile(recordings::noiseSamples(40000, 5));
    // Bytes 24..27 of a .WAV header hold its sample rate, 9600 = 0x2580: a .VOC reader meets
    // 0x00 as the block type at offset 26.
    const std::size_t binPixels = 2 * 32767 - 2 * 32767 / 480;
    char noiseType[64], textType[64];
    std::snprintf(noiseType, sizeof noiseType, "Block header ID %02X is not supported.\n",
                  noise[26]);
    std::snprintf(textType, sizeof textType, "Block header ID %02X is not supported.\n", text[26]);
    ASSERT_NE(noise[26], 1) << "the noise must not start with a sound block";

    const std::vector<JunkCase> cases = {
        {"empty .voc",
         "empty.voc",
         {},
         "*** ERROR: could not skip header on input file: EMPTY.VOC\n",
         1,
         0},
        {"empty .wav",
         "empty.wav",
         {},
         "*** ERROR: could not skip header on input file: EMPTY.WAV\n",
         1,
         0},
        {"empty .bin",
         "empty.bin",
         {},
         kTableLine + opening(false, kBinFactors) + closing(0),
         0,
         0},
        {"noise as .voc", "noise.voc", noise,
         kTableLine + opening(false, kVocFactors) + noiseType + closing(0), 0, 0},
        {"noise as .wav", "noise.wav", noise, kWavRefused, 1, 0},
        {"noise as .bin", "noise.bin", noise, kTableLine + opening(false, kBinFactors) + closing(2),
         0, binPixels},
        {"text as .voc", "note.voc", text,
         kTableLine + opening(false, kVocFactors) + textType + closing(0), 0, 0},
        {"text as .wav", "note.wav", text, kWavRefused, 1, 0},
        {"a .wav named .voc", "pass.voc", wav,
         kTableLine + opening(false, kVocFactors) + "Block header ID 00 is not supported.\n" +
             closing(0),
         0, 0},
        {"a .wav named .bin: the header is demodulated too", "pass.bin", wav,
         kTableLine + opening(false, kBinFactors) + closing(1), 0, 32767 - 32767 / 480},
        {"a .bin named .wav", "pass.wav", noise, kWavRefused, 1, 0},
        {"all 0xFF as .voc: a block type of FF", "ones.voc", Bytes(100, 0xFF),
         kTableLine + opening(false, kVocFactors) + "Block header ID FF is not supported.\n" +
             closing(0),
         0, 0},
    };
    for (const JunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write(c.input, c.content);
        ToolRun run = runTulmaIn(folder, {c.input, "out.img"});
        expectCleanEnd(run);
        int progress = 0;
        EXPECT_EQ(withoutProgress(run.output, progress), c.expected);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        EXPECT_EQ(folder.read(c.input), c.content) << "the recording was changed";
        if (c.exitStatus == 0) {
            EXPECT_EQ(folder.read("out.img").size(), c.imageLength);
        } else {
            EXPECT_FALSE(folder.exists("out.img"));
        }
    }
}

} // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/support/tulma_run.h"

namespace {

using recordings::Bytes;
using namespace tulma_text;

const Bytes kOldOutput = {'o', 'l', 'd'};

// A run that stops while opening the files: its whole output, status 1, no output file created
// and an existing one left as it was.
struct OpenFailure {
    std::string name;
    std::string input;
    Bytes content;
    bool inputExists;
    std::string message;
};

TEST(SampleFiles, FailuresWhileOpeningLeaveTheOutputAlone) {
    Bytes wav = recordings::wavFile({1, 2, 3});
    Bytes stereo = wav, wide = wav;
    stereo[22] = 2;
    wide[34] = 16;
    Bytes notPcm = wav;
    notPcm[20] = 3;
    Bytes alignTwo = wav;
    alignTwo[32] = 2;
    const std::string twoLines = "*** ERROR: I can't handle the input file format.\n"
                                 "           Only mono eight bit .WAV files are supported!\n";
    const OpenFailure cases[] = {
        {"missing", "gone.wav", {}, false, "*** ERROR: could not open input file for fread(): ./GONE.WAV\n"},
        {"a folder", "dir.bin", {}, false, "*** ERROR: could not open input file for fread(): ./DIR.BIN\n"},
        {"43-byte .wav", "short.wav", Bytes(43, 0), true, "*** ERROR: could not skip header on input file: ./SHORT.WAV\n"},
        {"25-byte .voc", "short.voc", Bytes(25, 0), true, "*** ERROR: could not skip header on input file: ./SHORT.VOC\n"},
        {"stereo", "two.wav", stereo, true, twoLines},
        {"16-bit", "wide.wav", wide, true, twoLines},
        {"not PCM", "float.wav", notPcm, true, twoLines},
        {"two bytes a frame", "frame.wav", alignTwo, true, twoLines},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.inputExists) folder.write(c.input, c.content);
        if (c.name == "a folder") std::filesystem::create_directory(folder / c.input);
        folder.write("out.img", kOldOutput);
        ToolRun run = runTulmaIn(folder, {"./" + c.input, "out.img"});
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(folder.read("out.img"), kOldOutput);
        if (c.inputExists) {
            EXPECT_EQ(folder.read(c.input), c.content);
        }
    }
}

TEST(SampleFiles, AcceptedHeadersAndEmptyRecordings) {
    Bytes wav = recordings::wavFile({});
    Bytes oddTag = wav;
    oddTag[21] = 1; // format tag 0x0101: only the low byte is compared
    oddTag[23] = 7;
    struct Case {
        std::string input;
        Bytes content;
        std::string factors;
    } cases[] = {
        {"empty.wav", wav, "/O+0  /E+0  /C-480  /F+0"},
        {"tag.wav", oddTag, "/O+0  /E+0  /C-480  /F+0"},
        {"empty.bin", {}, "/O+0  /E+0  /C-480  /F+0"},
        {"junk.voc", Bytes(26, 0xFF), "/O+2  /E+3  /C-601  /F+0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempFolder folder;
        folder.write(c.input, c.content);
        folder.write("out.img", kOldOutput);
        ToolRun run = runTulmaIn(folder, {c.input, "out.img"});
        EXPECT_EQ(run.output, kTableLine + opening(false, c.factors) + closing(0));
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_TRUE(folder.read("out.img").empty()) << "an existing output is truncated";
    }
}

TEST(SampleFiles, InputIsOpenedAsTypedAndShownUpperCased) {
    TempFolder folder;
    folder.write("Pass.Bin", Bytes(10, 1));
    EXPECT_EQ(runTulmaIn(folder, {"Pass.Bin", "o.img"}).exitStatus, 0);
    ToolRun wrongCase = runTulmaIn(folder, {"pass.bin", "o.img"});
    EXPECT_EQ(wrongCase.output, "*** ERROR: could not open input file for fread(): PASS.BIN\n");
}

TEST(SampleFiles, OutputThatCannotBeCreated) {
    TempFolder folder;
    folder.write("in.bin", Bytes(10, 1));
    std::filesystem::create_directory(folder / "folder.img");
    for (std::string output : {"missing/out.img", "folder.img"}) {
        ToolRun run = runTulmaIn(folder, {"in.bin", output});
        EXPECT_EQ(run.output, "*** ERROR: could not open output file for fwrite(): " + output + "\n");
        EXPECT_EQ(run.exitStatus, 1);
    }
}

TEST(SampleFiles, OutputThatIsTheInputIsRefused) {
    TempFolder folder;
    const Bytes recording = recordings::noiseSamples(40000);
    folder.write("pass.bin", recording);
    std::filesystem::create_hard_link(folder / "pass.bin", folder / "link.img");
    std::filesystem::create_symlink("pass.bin", folder / "symlink.img");
    for (std::string output : {"pass.bin", "./pass.bin", "link.img", "symlink.img"}) {
        ToolRun run = runTulmaIn(folder, {"pass.bin", output});
        EXPECT_EQ(run.output, "*** ERROR: output file is the input file: " + output + "\n");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(folder.read("pass.bin"), recording);
    }
}

// Answers at the overwrite prompt, one per key code, keys from a pipe.
struct PromptCase {
    std::string keys;
    int prompts;    // how often the question is asked
    bool overwrite; // the last answer
};

TEST(SampleFiles, OverwritePromptTakesOneAnswerPerKey) {
    const PromptCase cases[] = {
        {"y", 1, true},        {"Y", 1, true},   {"n", 1, false},         {"N", 1, false},
        {"\n", 2, false},      {"", 1, false},  // no more keys: the answer is N
        {"x\ny", 3, true},     {std::string("\0y", 2), 2, true},  {"\x1b[An", 4, false},
    };
    const Bytes recording = recordings::noiseSamples(3 * 32768 + 5);
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        TempFolder folder;
        folder.write("pass.bin", recording);
        ToolRun run = runTulmaIn(folder, {"pass.bin"}, c.keys);
        std::string asked;
        for (int i = 0; i < c.prompts; ++i) asked += kPrompt + "\n" + (i + 1 < c.prompts ? "\n" : "");
        if (c.overwrite) {
            EXPECT_EQ(run.output.substr(0, asked.size() + kOverwriting.size() + kTableLine.size()),
                      asked + kOverwriting + kTableLine);
            EXPECT_NE(run.output.find(opening(true, "/O+0  /E+0  /C-480  /F+0")), std::string::npos);
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_NE(folder.read("pass.bin"), recording);
        } else {
            EXPECT_EQ(run.output, asked + kRefused);
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(folder.read("pass.bin"), recording);
        }
    }
}

TEST(SampleFiles, InPlaceOverAWavWritesFromTheFirstByte) {
    // 2 blocks of 32768 samples: 2 x 32767 pixels (/C+0), fewer than the file's bytes, which
    // keeps its length and its last samples.
    const Bytes recording = recordings::wavFile(recordings::noiseSamples(2 * 32768 + 300));
    TempFolder folder;
    folder.write("pass.wav", recording);
    folder.write("copy.wav", recording);
    ToolRun normal = runTulmaIn(folder, {"copy.wav", "image.img", "/C+0"});
    ToolRun inPlace = runTulmaIn(folder, {"pass.wav", "/C+0"}, "y");
    ASSERT_EQ(normal.exitStatus, 0);
    ASSERT_EQ(inPlace.exitStatus, 0);
    const Bytes image = folder.read("image.img");
    ASSERT_EQ(image.size(), 2u * 32767);
    Bytes expected = image;
    expected.insert(expected.end(), recording.begin() + static_cast<std::ptrdiff_t>(image.size()), recording.end());
    EXPECT_TRUE(folder.read("pass.wav") == expected);
}

} // namespace

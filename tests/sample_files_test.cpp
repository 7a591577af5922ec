/*
 * Runs tulma on recordings written into temporary folders and compares its console text, its exit
 * status and the files it leaves. The expected text is pieced together from shared constants and
 * helpers. The tests with a table of cases make a new folder for each case, so no output carries
 * over to the next.
 */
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
        // The output already holds three bytes, so finding it empty shows that the run truncated
        // it. Were it gone, read() would throw.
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
    // Needs a file system that tells upper from lower case; elsewhere this name would open
    // Pass.Bin.
    ToolRun wrongCase = runTulmaIn(folder, {"pass.bin", "o.img"});
    EXPECT_EQ(wrongCase.output, "*** ERROR: could not open input file for fread(): PASS.BIN\n");
}

// Answers at the overwrite prompt, one per key code, keys from a pipe.
struct PromptCase {
    std::string keys;
    int prompts;    // how often the question is asked
    bool overwrite; // the last answer
};

TEST(SampleFiles, OverwritePromptTakesOneAnswerPerKey) {
    // Any key but y or n, in either case, brings the question again: "x\ny" asks three times, and
    // the escape sequence counts as three keys before its n. After "\n" the keys run out at the
    // second question, which counts as N.
    const PromptCase cases[] = {
        {"y", 1, true},        {"Y", 1, true},
        {"n", 1, false},       {"N", 1, false},
        {"\n", 2, false},      {"", 1, false}, // no more keys: the answer is N
        {"x\ny", 3, true},     {std::string("\0y", 2), 2, true},
        {"\x1b[An", 4, false},
    };
    const Bytes recording = recordings::noiseSamples(3 * 32768 + 5);
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        TempFolder folder;
        folder.write("pass.bin", recording);
        ToolRun run = runTulmaIn(folder, {"pass.bin"}, c.keys);
        std::string asked;
        // A blank line separates two questions, but none follows the last: two prompts give the
        // question, two newlines, the question, one newline.
        for (int i = 0; i < c.prompts; ++i)
            asked += kPrompt + "\n" + (i + 1 < c.prompts ? "\n" : "");
        if (c.overwrite) {
            EXPECT_EQ(run.output.substr(0, asked.size() + kOverwriting.size() + kTableLine.size()),
                      asked + kOverwriting + kTableLine);
            EXPECT_NE(run.output.find(opening(true, "/O+0  /E+0  /C-480  /F+0")),
                      std::string::npos);
            EXPECT_EQ(run.exitStatus, 0);
            // With a single name the recording is its own output, so a yes must change it, while a
            // refusal leaves every byte as it was.
            EXPECT_NE(folder.read("pass.bin"), recording);
        } else {
            EXPECT_EQ(run.output, asked + kRefused);
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(folder.read("pass.bin"), recording);
        }
    }
}

} // namespace

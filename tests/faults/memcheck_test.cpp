#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/support/tulma_run.h"

// Whole runs of the built tool under Valgrind's memcheck: no invalid access, no use of
// uninitialised memory, no leak, whichever way the run ends.

namespace {

using recordings::Bytes;

std::filesystem::path valgrindProgram() {
    for (const char* place : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"}) {
        if (std::filesystem::exists(place)) return place;
    }
    return {};
}

struct MemcheckCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string keys;
    int exitStatus;
    std::string ending; // the run's last printed text
};

TEST(Memcheck, WholeRunsAreClean) {
    const std::filesystem::path valgrind = valgrindProgram();
    if (valgrind.empty())
        GTEST_SKIP() << "valgrind is not installed: the memcheck runs are not made";

    std::vector<Bytes> vocBlocks;
    for (uint32_t i = 0; i < 3; ++i) vocBlocks.push_back(recordings::noiseSamples(32762, i + 1));
    const MemcheckCase cases[] = {
        {"a multi-block .VOC", {"pass.voc", "out.img"}, "", 0, "Demodulated 3 blocks\n"},
        {"a .WAV with repeats, ESC in the second block",
         {"pass.wav", "out.img", "/C+2", "/F+3"},
         "k\x1b",
         0,
         "*** INTERRUPTED ***\n\n\nDONE!!!  Demodulated 1 blocks\n"},
        {"in place, more pixels than samples",
         {"pass.bin", "/C+2", "/E+256"},
         "y",
         0,
         "Demodulated 3 blocks\n"},
        {"a full device",
         {"pass.bin", "full.img"},
         "",
         1,
         "*** ERROR: could not write output file: full.img\n\n\nDONE!!!  Demodulated 3 blocks\n"},
        {"a bad .VOC block",
         {"bad.voc", "out.img", "/E+9"},
         "",
         0,
         "Input file block size too small.\n\n\nDONE!!!  Demodulated 0 blocks\n"},
        {"the usage text", {"pass.bin", "/X"}, "", 1, "(VERY SLOWLY)!\n"},
        {"a refused overwrite", {"pass.bin"}, "n", 1, "OK. I'wont...\n"},
    };
    for (const MemcheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("pass.voc", recordings::vocFile(vocBlocks));
        folder.write("pass.wav", recordings::wavFile(recordings::noiseSamples(2 * 32768 + 9, 4)));
        folder.write("pass.bin", recordings::noiseSamples(3 * 32768, 5));
        folder.write("bad.voc", recordings::vocFile({recordings::noiseSamples(4, 6)}));
        std::filesystem::create_symlink("/dev/full", folder / "full.img");

        std::vector<std::string> arguments = {
            "--tool=memcheck",     "--error-exitcode=99",
            "--leak-check=full",   "--errors-for-leak-kinds=definite,indirect,possible",
            "--track-origins=yes", "--log-file=memcheck.log",
            tulmaBinary().string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ToolRun run = runTool(valgrind, arguments, folder.path(), c.keys, 300);
        std::ifstream logFile(folder / "memcheck.log");
        const std::string log{std::istreambuf_iterator<char>(logFile),
                              std::istreambuf_iterator<char>()};
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << log;
        EXPECT_NE(log.find("ERROR SUMMARY: 0 errors from 0 contexts"), std::string::npos) << log;
        EXPECT_TRUE(run.output.ends_with(c.ending)) << run.output;
    }
}

} // namespace

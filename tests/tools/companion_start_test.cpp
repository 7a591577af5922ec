// What every companion tool does around its work, as a user meets it: a product sent to a
// standard output that was closed at the start, an empty name where a name is asked for, a
// pipe that its reader closes early.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/tulma_run.h"
#include "tests/tools/support/tool_chain.h"

namespace {

// The folder every case starts from: a recording, a stream of tulma's, an old picture.
void makeInputs(const TempFolder& folder) {
    ASSERT_EQ(runSynth(folder, {"--lines", "12", "a.wav"}).exitStatus, 0);
    ASSERT_EQ(runTulma(folder, {"./a.wav", "s.img"}).exitStatus, 0);
}

std::string toolPath(const std::string& tool) {
    if (tool == "tulma-decode") return quoted(decodeBinary());
    if (tool == "tulma-png") return quoted(pngBinary());
    return quoted(synthBinary());
}

// Whether /proc can be hidden in a mount namespace of a run's own (unshare --mount, as root),
// which takes unnamed files from every file system; says so when it cannot.
bool canHideProc(const TempFolder& folder) {
    ToolRun probe = runShellCommand(
        folder, "unshare --mount sh -c 'mount -t tmpfs none /proc && test ! -e /proc/self'");
    if (probe.exitStatus == 0) return true;
    std::printf("[ skipped  ] a mount namespace of its own (unshare --mount, as root) is not to "
                "be had: %s\n",
                probe.errors.c_str());
    return false;
}

// The product itself goes to standard output: when that was closed at the start, the product
// would be lost, and the run fails at once. The same command with standard output open gives
// the product there.
TEST(CompanionStart, AProductForAClosedStandardOutputIsRefused) {
    const struct {
        std::string tool;
        std::string arguments;
        const char* magic; // how the product begins
    } cases[] = {
        {"tulma-decode", "-o - a.wav", "\x89PNG"},
        {"tulma-png", "--auto --apt s.img -", "\x89PNG"},
        {"tulma-synth", "--lines 10 --format wav -", "RIFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        TempFolder folder;
        makeInputs(folder);
        FolderSnapshot before = snapshotOf(folder);
        ToolRun closed =
            runShellCommand(folder, "exec " + toolPath(c.tool) + " " + c.arguments + " >&-");
        EXPECT_EQ(closed.exitStatus, 1);
        EXPECT_EQ(closed.errors,
                  c.tool + ": error: standard output is closed: give a file name, or open it\n");
        EXPECT_TRUE(snapshotOf(folder) == before) << "the folder changed";

        ToolRun open = runShellCommand(folder, "exec " + toolPath(c.tool) + " " + c.arguments);
        EXPECT_EQ(open.exitStatus, 0) << open.errors;
        EXPECT_TRUE(open.output.starts_with(c.magic)) << open.output.substr(0, 16);
    }
}

// An empty value (an unset shell variable) is never taken for an option not given: it would
// send the picture elsewhere, or write no table at all.
TEST(CompanionStart, AnEmptyNameIsRefusedWhereverOneIsAskedFor) {
    const struct {
        std::string tool;
        std::string arguments;
        std::string says;
    } cases[] = {
        {"tulma-decode", "-o '' a.wav", "-o is given an empty value"},
        {"tulma-decode", "--output='' a.wav", "--output is given an empty value"},
        {"tulma-decode", "--output-dir '' a.wav", "--output-dir is given an empty value"},
        {"tulma-decode", "--satellite 19 --temperature-csv '' a.wav",
         "--temperature-csv is given an empty value"},
        {"tulma-decode", "'' a.wav", "an empty argument names no file"},
        {"tulma-decode", "-- ''", "an empty argument names no file"},
        {"tulma-png", "s.img ''", "an empty argument names no file"},
        {"tulma-png", "--satellite 19 --temperature-csv '' --apt s.img p.png",
         "--temperature-csv is given an empty value"},
        {"tulma-png", "--tulma '' s.img p.png", "--tulma is given an empty value"},
        {"tulma-synth", "''", "an empty argument names no file"},
        {"tulma-synth", "--truth '' b.wav", "--truth is given an empty value"},
        {"tulma-synth", "--image-a '' b.wav", "--image-a is given an empty value"},
        {"tulma-synth", "--satellite 19 --truth-kelvin '' b.wav",
         "--truth-kelvin is given an empty value"},
    };
    TempFolder folder;
    makeInputs(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.arguments);
        FolderSnapshot before = snapshotOf(folder);
        ToolRun run = runShellCommand(folder, toolPath(c.tool) + " " + c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, c.tool + ": error: " + c.says + "\nTry '" + c.tool +
                                  " --help' for more information.\n");
        EXPECT_TRUE(snapshotOf(folder) == before) << "the folder changed";
    }
}

// Where a file system has no unnamed files, every output is written under a short hidden name
// until it is put in place. A reader that takes three lines and goes (`| head -3`) ends the
// batch by SIGPIPE, while other recordings are being written: none of their temporaries may
// stay, not even one that another thread was making as the signal came.
// The file system is made to lack them by hiding /proc in a mount namespace of the run's own.
TEST(CompanionStart, APipeClosedEarlyLeavesNoTemporaryBehind) {
    TempFolder folder;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        std::string name = "r";
        name.append(std::to_string(i)).append(".wav");
        names.push_back(name);
        ASSERT_EQ(runSynth(folder, {"--lines", "40", "--rate", "11025", names.back()}).exitStatus,
                  0);
    }
    if (!canHideProc(folder)) return;
    std::string command = "unshare --mount sh -c 'mount -t tmpfs none /proc && " +
                          toolPath("tulma-decode") + " -j 3 --raw";
    for (const std::string& name : names) command += " " + name;
    command += " | head -3'";
    // The signal comes while other threads make and remove their temporaries: a few rounds
    // give it the chance to fall in each of their steps.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ToolRun run = runShellCommand(folder, command);
        EXPECT_EQ(run.exitStatus, 0) << run.errors; // head's
        EXPECT_EQ(countOf(run.output, "\n"), 3) << run.output;
        for (const std::string& name : folderContents(folder)) {
            EXPECT_FALSE(name.starts_with(".tulma-")) << name << " was left behind";
        }
    }
}

// A signal that ends a run while its outputs are written under hidden names (the recording is
// a named pipe that stays open and empty, so the run waits with them there) removes them. The
// shell starts the tool with SIGINT and SIGQUIT at their defaults, as a terminal's shell would.
TEST(CompanionStart, ASignalMidRunLeavesNoTemporaryBehind) {
    const struct {
        const char* name;
        int number;
    } signals[] = {{"HUP", SIGHUP}, {"QUIT", SIGQUIT}, {"TERM", SIGTERM}, {"INT", SIGINT}};
    for (const auto& signal : signals) {
        SCOPED_TRACE(signal.name);
        TempFolder folder;
        if (!canHideProc(folder)) return;
        folder.write("run.sh", [&] {
            std::string script =
                "mount -t tmpfs none /proc\n"
                "mkfifo waiting.bin\n"
                "sleep 120 > waiting.bin &\n"
                "writer=$!\n"
                "ulimit -c 0\n"
                "env --default-signal=INT,QUIT " +
                toolPath("tulma-decode") +
                " --raw waiting.bin &\n"
                "decoder=$!\n"
                "tries=0\n"
                "while [ \"$(ls -A | grep -c '^\\.tulma-')\" -lt 2 ] && [ $tries -lt 600 ]; do\n"
                "  sleep 0.1; tries=$((tries + 1))\n"
                "done\n"
                "echo \"aside: $(ls -A | grep -c '^\\.tulma-')\"\n"
                "kill -" +
                std::string(signal.name) +
                " $decoder\n"
                "wait $decoder\n"
                "echo \"status: $?\"\n"
                "kill $writer\n"
                "rm run.sh waiting.bin\n";
            return std::vector<uint8_t>(script.begin(), script.end());
        }());
        ToolRun run = runShellCommand(folder, "unshare --mount sh run.sh");
        EXPECT_EQ(run.output, "aside: 2\nstatus: " + std::to_string(128 + signal.number) + "\n")
            << run.errors;
        EXPECT_EQ(folderContents(folder), std::vector<std::string>{})
            << "the folder holds more than it did";
    }
}

} // namespace

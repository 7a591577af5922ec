#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/fault_checks.h"
#include "tests/faults/pty_session.h"
#include "tests/support/tulma_run.h"

// The recording is a file that other programs reach while tulma runs: a second run of tulma, or
// any program that locks it.

namespace {

using recordings::Bytes;
using namespace tulma_text;

const std::string kInUse = "*** ERROR: input file is in use by another program: PASS.BIN\n";

// An advisory lock that the test itself holds on a file, as another program would.
class HeldLock {
public:
    HeldLock(const std::filesystem::path& path, int operation)
        : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(flock(fd_, operation | LOCK_NB), 0);
    }
    ~HeldLock() { close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

struct LockCase {
    std::string name;
    int held;     // LOCK_SH or LOCK_EX, held by another program
    bool inPlace; // the run's mode
    bool refused;
};

TEST(SharedFile, ARunIsRefusedWhenAnotherProgramHoldsAnExcludingLock) {
    const Bytes recording = recordings::noiseSamples(2 * 32768 + 5, 71);
    const LockCase cases[] = {
        {"a writer holds it; a normal run", LOCK_EX, false, true},
        {"a writer holds it; an in-place run", LOCK_EX, true, true},
        {"a reader holds it; an in-place run", LOCK_SH, true, true},
        {"a reader holds it; a normal run reads beside it", LOCK_SH, false, false},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("pass.bin", recording);
        HeldLock lock(folder / "pass.bin", c.held);
        std::vector<std::string> arguments = {"pass.bin"};
        if (!c.inPlace) arguments.push_back("out.img");
        const ToolRun run = runTulmaIn(folder, arguments, c.inPlace ? "y" : "");
        expectCleanEnd(run);
        if (c.refused) {
            EXPECT_EQ(run.output, kInUse)
                << "refused before the prompt and before anything is read";
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_FALSE(folder.exists("out.img"));
        } else {
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_EQ(countOf(run.output, "\r"), 2);
        }
        EXPECT_TRUE(folder.read("pass.bin") == recording);
    }
}

TEST(SharedFile, ASecondRunOnTheFileIsRefusedAtOnce) {
    // The first run waits at its overwrite prompt, holding the file; every second run on that
    // file is refused at once, and the first then writes its picture as if alone.
    const Bytes recording = recordings::noiseSamples(3 * 32768 + 11, 72);
    const NormalRun reference = normalRun("pass.bin", recording);
    TempFolder folder;
    folder.write("pass.bin", recording);

    PtySession first(tulmaBinary(), {"pass.bin"}, folder.path(), startingTerminalSettings());
    ASSERT_TRUE(first.readUntil(kPrompt)) << first.printed();
    for (const std::vector<std::string>& second :
         {std::vector<std::string>{"pass.bin"}, std::vector<std::string>{"pass.bin", "out.img"}}) {
        SCOPED_TRACE(second.size() == 1 ? "a second in-place run" : "a normal run beside it");
        // A second run that waited for the first would wait for ever (the first waits at its
        // prompt): the timeout only has to outlast a slow start on a busy machine.
        const ToolRun run = runTool(tulmaBinary(), second, folder.path(), "y", 120);
        expectCleanEnd(run);
        EXPECT_EQ(run.output, kInUse);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(folder.read("pass.bin") == recording);
    }
    first.type("y");
    ASSERT_TRUE(first.waitForEnd()) << first.printed();
    EXPECT_EQ(first.exitStatus(), 0) << first.printed();
    EXPECT_TRUE(folder.read("pass.bin") ==
                recordings::imageThenOwnBytes(reference.image, recording));
    EXPECT_FALSE(folder.exists("out.img"));
}

struct CutCase {
    std::size_t length; // what the other program leaves of the file
    int blocks;         // the whole blocks below that length
};

TEST(SharedFile, AFileCutShortDuringAnInPlaceRunIsAReadError) {
    // Another program truncates the recording while the run waits at its prompt: the end of the
    // file comes before its length, which is a read error, not the end of the recording.
    const Bytes recording = recordings::noiseSamples(5 * 32768 + 3, 73);
    const CutCase cases[] = {{0, 0}, {10000, 0}, {2 * 32768, 2}, {2 * 32768 + 6, 2}};
    for (const CutCase& c : cases) {
        SCOPED_TRACE("cut to " + std::to_string(c.length) + " bytes");
        const Bytes cut(recording.begin(),
                        recording.begin() + static_cast<std::ptrdiff_t>(c.length));
        const NormalRun whatIsLeft = normalRun("cut.bin", cut);
        TempFolder folder;
        folder.write("pass.bin", recording);

        PtySession session(tulmaBinary(), {"pass.bin"}, folder.path(), startingTerminalSettings());
        ASSERT_TRUE(session.readUntil(kPrompt)) << session.printed();
        ASSERT_EQ(truncate((folder / "pass.bin").c_str(), static_cast<off_t>(c.length)), 0);
        session.type("y");
        ASSERT_TRUE(session.waitForEnd()) << session.printed();
        EXPECT_EQ(session.exitStatus(), 1) << session.printed();
        EXPECT_TRUE(
            session.printed().ends_with("*** ERROR: could not read input file: PASS.BIN\r\n\r\n\r\n"
                                        "DONE!!!  Demodulated " +
                                        std::to_string(c.blocks) + " blocks\r\n"))
            << session.printed();
        EXPECT_TRUE(folder.read("pass.bin") == recordings::imageThenOwnBytes(whatIsLeft.image, cut))
            << "the pixels of the blocks read go over what is left";
    }
}

} // namespace

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/faults/pty_session.h"
#include "tests/support/tulma_run.h"

// tulma at a terminal: keys are read one at a time without echo while it runs, and whatever way
// it ends, the terminal is left with the settings it had.

namespace {

using recordings::Bytes;

// The terminal turns every "\n" the program prints into "\r\n".
std::string onTerminal(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
    }
    return text;
}

bool editingAndEcho(const termios& settings) {
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

TEST(Terminal, PromptAndKeysWorkAndNoKeyIsEchoed) {
    TempFolder folder;
    const Bytes recording = recordings::noiseSamples(3 * 32768, 8);
    folder.write("pass.bin", recording);
    const termios before = startingTerminalSettings();
    ASSERT_TRUE(editingAndEcho(before));

    PtySession session(tulmaBinary(), {"pass.bin"}, folder.path(), before);
    const std::string prompt = tulma_text::kPrompt;
    ASSERT_TRUE(session.readUntil(prompt)) << session.printed();
    const termios waiting = session.settings();
    EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u) << "keys are read unbuffered and unechoed";

    // A key that is no answer asks again; the answer y goes ahead. Behind it an arrow key (one
    // key that is not ESC: the bell) and then ESC, which ends the run before the second block.
    session.type("q");
    ASSERT_TRUE(session.readUntil(prompt + "\r\n\r\n" + prompt)) << session.printed();
    session.type("y\x1b[A\x1b");
    ASSERT_TRUE(session.waitForEnd());
    EXPECT_EQ(session.exitStatus(), 0);

    const std::string expected = onTerminal(
        prompt + "\n\n" + prompt + "\n" + tulma_text::kOverwriting + tulma_text::kTableLine +
        tulma_text::opening(true, "/O+0  /E+0  /C-480  /F+0") + "\a");
    ASSERT_TRUE(session.printed().starts_with(expected)) << session.printed();
    const std::string afterBlock = session.printed().substr(expected.size());
    EXPECT_TRUE(afterBlock.starts_with("  demodulated 1 blocks (32768 bytes) so far."))
        << afterBlock;
    EXPECT_TRUE(
        afterBlock.ends_with(onTerminal("\r\n*** INTERRUPTED ***\n" + tulma_text::closing(1))))
        << afterBlock;
    EXPECT_TRUE(sameSettings(session.settings(), before));

    // The first block's image, and the recording's own bytes after it.
    const Bytes file = folder.read("pass.bin");
    ASSERT_EQ(file.size(), recording.size());
    const std::size_t pixels = 32767 - 32767 / 480;
    EXPECT_TRUE(std::equal(file.begin() + pixels, file.end(), recording.begin() + pixels));
    EXPECT_FALSE(std::equal(file.begin(), file.begin() + pixels, recording.begin()));
}

// How a run at the terminal ends.
enum class Ending { ByItself, TypedKeys, Signal };

struct EndingCase {
    std::string name;
    std::vector<std::string> arguments;
    Ending ending;
    std::string keys; // typed at the prompt
    int signal;       // sent at the prompt
    int exitStatus;   // -1 when the signal ends it
    std::string lastText;
};

TEST(Terminal, SettingsAreRestoredAfterEveryEnd) {
    const std::vector<EndingCase> cases = {
        {"normal end", {"pass.bin", "out.img"}, Ending::ByItself, "", 0, 0, tulma_text::closing(1)},
        {"normal end in place", {"pass.bin"}, Ending::TypedKeys, "y", 0, 0, tulma_text::closing(1)},
        {"fatal error: missing input",
         {"gone.bin", "out.img"},
         Ending::ByItself,
         "",
         0,
         1,
         "*** ERROR: could not open input file for fread(): GONE.BIN\n"},
        {"fatal error: bad option",
         {"pass.bin", "/Q"},
         Ending::ByItself,
         "",
         0,
         1,
         "is written over the input sample file (VERY SLOWLY)!\n"},
        {"fatal error: output cannot be created",
         {"pass.bin", "no/out.img"},
         Ending::ByItself,
         "",
         0,
         1,
         "*** ERROR: could not open output file for fwrite(): no/out.img\n"},
        {"overwrite refused", {"pass.bin"}, Ending::TypedKeys, "n", 0, 1, tulma_text::kRefused},
        {"Ctrl-C typed at the prompt", {"pass.bin"}, Ending::TypedKeys, "\x03", 0, -1, ""},
        {"SIGINT at the prompt", {"pass.bin"}, Ending::Signal, "", SIGINT, -1, ""},
        {"SIGTERM at the prompt", {"pass.bin"}, Ending::Signal, "", SIGTERM, -1, ""},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const Bytes recording = recordings::noiseSamples(32768 + 7, 2);
        folder.write("pass.bin", recording);
        const termios before = startingTerminalSettings();
        PtySession session(tulmaBinary(), c.arguments, folder.path(), before);
        if (c.ending != Ending::ByItself) {
            ASSERT_TRUE(session.readUntil(tulma_text::kPrompt)) << session.printed();
            EXPECT_EQ(session.settings().c_lflag & (ICANON | ECHO), 0u);
            if (c.ending == Ending::TypedKeys) session.type(c.keys);
            if (c.ending == Ending::Signal) session.sendSignal(c.signal);
        }
        ASSERT_TRUE(session.waitForEnd()) << session.printed();
        if (c.exitStatus >= 0) {
            EXPECT_EQ(session.exitStatus(), c.exitStatus);
            EXPECT_TRUE(session.printed().ends_with(onTerminal(c.lastText))) << session.printed();
        } else {
            EXPECT_EQ(session.endSignal(), c.signal == 0 ? SIGINT : c.signal)
                << "the signal still ends the program as it would have";
            EXPECT_EQ(folder.read("pass.bin"), recording);
        }
        EXPECT_TRUE(sameSettings(session.settings(), before)) << "the terminal was not restored";
    }
}

TEST(Terminal, AClosedTerminalEndsTheWaitAtThePrompt) {
    // Closing the terminal window hangs the terminal up: the program must end, not wait for a
    // key that can never come, and must not touch the recording.
    TempFolder folder;
    const Bytes recording = recordings::noiseSamples(32768 + 7, 2);
    folder.write("pass.bin", recording);
    PtySession session(tulmaBinary(), {"pass.bin"}, folder.path(), startingTerminalSettings());
    ASSERT_TRUE(session.readUntil(tulma_text::kPrompt)) << session.printed();
    session.hangUp();
    ASSERT_TRUE(session.waitForEnd()) << "the program hung after its terminal was closed";
    EXPECT_TRUE(session.endSignal() == SIGHUP || session.exitStatus() == 1)
        << "signal " << session.endSignal() << ", status " << session.exitStatus();
    EXPECT_EQ(folder.read("pass.bin"), recording);
}

TEST(Terminal, CtrlZWithNoShellToStopForKeepsTheProgramsMode) {
    // Here the program leads its own session, so the kernel discards the stop that Ctrl-Z asks
    // for: the program goes on, and must still read its keys unechoed, one at a time.
    TempFolder folder;
    const Bytes recording = recordings::noiseSamples(32768 + 7, 3);
    folder.write("pass.bin", recording);
    PtySession session(tulmaBinary(), {"pass.bin"}, folder.path(), startingTerminalSettings());
    ASSERT_TRUE(session.readUntil(tulma_text::kPrompt)) << session.printed();
    session.type("\x1a");
    session.type("q");
    ASSERT_TRUE(session.readUntil(tulma_text::kPrompt + "\r\n\r\n" + tulma_text::kPrompt))
        << session.printed();
    EXPECT_EQ(session.settings().c_lflag & (ICANON | ECHO), 0u);
    session.type("n");
    ASSERT_TRUE(session.waitForEnd());
    EXPECT_EQ(session.exitStatus(), 1);
    EXPECT_TRUE(sameSettings(session.settings(), startingTerminalSettings()));
}

} // namespace

#include "console/terminal_mode.h"

#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

// A signal handler has no way to reach an object, so the saved settings live here. They are
// written once before the handlers are installed and only read afterwards.
struct SavedTerminal {
    int fd = -1;
    termios original{};
    termios unechoed{};
};
SavedTerminal saved;

// SIGPIPE is not among them: the program ignores it, so that a closed output pipe makes a write
// fail instead of ending the run.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreTerminal() { tcsetattr(saved.fd, TCSANOW, &saved.original); }

// Restores the terminal and lets the signal do what it would have done.
void endBySignal(int signal) {
    restoreTerminal();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void continueAfterStop(int);

// Ctrl-Z: the shell gets its terminal back as it was, and the program its own mode when it goes
// on. The stop is let through at once (SIGTSTP is blocked while its handler runs), so raise
// returns only after SIGCONT; in a process group that no shell controls, where the kernel
// discards the stop, it returns at once.
void stopBySignal(int) {
    restoreTerminal();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    continueAfterStop(SIGCONT);
}

void continueAfterStop(int) {
    tcsetattr(saved.fd, TCSANOW, &saved.unechoed);
    struct sigaction stop {};
    stop.sa_handler = stopBySignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

} // namespace

TerminalMode::TerminalMode(int fd) {
    termios current{};
    if (isatty(fd) != 1 || tcgetattr(fd, &current) != 0) return;
    saved.fd = fd;
    saved.original = current;
    saved.unechoed = current;
    saved.unechoed.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    saved.unechoed.c_cc[VMIN] = 1;
    saved.unechoed.c_cc[VTIME] = 0;

    for (int signal : kEndingSignals) install(signal, endBySignal);
    install(SIGTSTP, stopBySignal);
    install(SIGCONT, continueAfterStop);
    if (tcsetattr(fd, TCSANOW, &saved.unechoed) != 0) return;
    active_ = true;
}

TerminalMode::~TerminalMode() {
    if (!active_) return;
    restoreTerminal();
    for (int signal : kEndingSignals) std::signal(signal, SIG_DFL);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
}

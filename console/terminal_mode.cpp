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

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void restoreTerminal() { tcsetattr(saved.fd, TCSANOW, &saved.original); }

// Restores the terminal and lets the signal do what it would have done.
void endBySignal(int signal) {
    restoreTerminal();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Ctrl-Z: the shell gets its terminal back as it was; on return the program's mode again.
void stopBySignal(int) {
    restoreTerminal();
    std::signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
}

void continueAfterStop(int) {
    tcsetattr(saved.fd, TCSANOW, &saved.unechoed);
    struct sigaction stop{};
    stop.sa_handler = stopBySignal;
    sigaction(SIGTSTP, &stop, nullptr);
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action{};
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

#pragma once

// While it lives, a terminal on `fd` is in unbuffered, no-echo mode, so that single key presses
// reach the program unseen. Its settings are restored when it goes, and also when the process
// is ended or stopped by a signal (Ctrl-C, Ctrl-\, Ctrl-Z, a hang-up or a termination request).
// Without a terminal it does nothing.
class TerminalMode {
public:
    explicit TerminalMode(int fd);
    ~TerminalMode();

    TerminalMode(const TerminalMode&) = delete;
    TerminalMode& operator=(const TerminalMode&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
};

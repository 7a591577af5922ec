#pragma once

#include <csignal>
#include <string_view>

namespace outputs {

// Named temporary files that an interruption must not leave behind: on SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGPIPE (addEndingSignalAction) every guarded name is removed, and then
// the signal does what it did before (ends the process unless the program had its own
// handler). A signal that the process ignored stays ignored.
//
// A name is reserved before its file is made and confirmed once it is made, so that a signal
// that comes while another thread makes one waits for it and removes it too; the thread that
// makes it holds those signals off meanwhile. Once a signal has come, no name is reserved any
// more, and so no file is made that nothing would remove.
class TemporaryNameGuard {
public:
    TemporaryNameGuard() = default;
    TemporaryNameGuard(const TemporaryNameGuard&) = delete;
    TemporaryNameGuard& operator=(const TemporaryNameGuard&) = delete;
    ~TemporaryNameGuard() { disarm(); }

    // `leaf`, a name of at most 31 bytes in the folder open as `folder`, is about to be made;
    // the folder must stay open until disarm(). False when a signal is ending the process: the
    // file must not be made. Up to 64 names can be guarded at a time in the process; beyond
    // that a name is not guarded (and true).
    [[nodiscard]] bool reserve(int folder, std::string_view leaf);
    // The reserved name's file is made (and so ours): from now on it is removed on a signal.
    void confirm();
    // The name is no longer guarded: its file was put in place, removed, or never made.
    void disarm();

private:
    void letSignalsIn();

    int slot_ = -1;
    bool holding_ = false; // the ending signals held off in this thread, until confirm()
    sigset_t previousMask_{};
};

} // namespace outputs

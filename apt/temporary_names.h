#pragma once

#include <string_view>

// Named temporary files that an interruption must not leave behind: on SIGINT, SIGTERM,
// SIGHUP, SIGQUIT or SIGPIPE (addEndingSignalAction) every armed name is removed, and then the signal does what it did before (ends the process unless
// the program had its own handler). A signal that the process ignored stays ignored.
class TemporaryNameGuard {
public:
    TemporaryNameGuard() = default;
    TemporaryNameGuard(const TemporaryNameGuard&) = delete;
    TemporaryNameGuard& operator=(const TemporaryNameGuard&) = delete;
    ~TemporaryNameGuard() { disarm(); }

    // From now on `leaf`, a name of at most 31 bytes in the folder open as `folder`, is removed
    // on those signals; the folder must stay open until disarm(). Up to 64 names can be armed
    // at a time in the process; beyond that a name is not guarded.
    void arm(int folder, std::string_view leaf);
    void disarm();

private:
    int slot_ = -1;
};

#pragma once

#include <atomic>

namespace outputs {

// What must be done before a signal ends the process (a temporary file removed, a terminal's
// line ended): on SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE (a key, a kill, a terminal that
// closed, a pipe whose reader went away) every action added is called, in the order added, and
// then the signal does what it did before (ends the process unless the program had its own
// handler). A signal that the process ignored stays ignored, and calls nothing.
//
// An action runs in a signal handler: it may do only what such a handler may (unlinkat,
// write, atomic loads and stores). Up to 8 actions can be added in a process; false beyond.
bool addEndingSignalAction(void (*action)());

// The calling thread's identity, never 0, as an action may take it too.
long signalSafeThreadId();

// For an action: waits, a second at the most, while `busy` holds a thread other than the
// calling one (0 for none), so that what that thread began (a file made, a line drawn) is
// finished first. The thread the signal came to is never waited for: it cannot go on.
void waitForOtherThread(const std::atomic<long>& busy);

} // namespace outputs

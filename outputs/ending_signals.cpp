/*
 * Runs a few registered functions when a signal is about to end the process, then lets the signal
 * act as before. The first call to addEndingSignalAction() installs the handlers, and actions go
 * into a fixed array of atomic slots that runActions() reads without a lock.
 */
#include "outputs/ending_signals.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <iterator>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace outputs {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int kEnding = static_cast<int>(std::size(kEndingSignals));
constexpr int kMostActions = 8;

// The handler's own state, which it reads without taking a lock: a signal is the one reader
// that no record can be handed to.
std::atomic<void (*)()> actions[kMostActions];
struct sigaction previousActions[kEnding];

void runActions(int signal) {
    for (const auto& action : actions) {
        if (void (*call)() = action.load()) call();
    }
    // The old disposition must be back before raise(), or the signal would only start this handler
    // again.
    for (int i = 0; i < kEnding; ++i) {
        if (kEndingSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    }
    raise(signal); // delivered under the disposition just put back, once this handler returns
}

void installHandlers() {
    for (int i = 0; i < kEnding; ++i) {
        struct sigaction current {};
        sigaction(kEndingSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = runActions;
        sigemptyset(&handler.sa_mask);
        // All the ending signals are blocked while the handler runs, so a second one cannot
        // interrupt the actions halfway.
        for (int other : kEndingSignals) sigaddset(&handler.sa_mask, other);
        sigaction(kEndingSignals[i], &handler, &previousActions[i]);
    }
}

} // namespace

long signalSafeThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

void waitForOtherThread(const std::atomic<long>& busy) {
    constexpr long kStepNanoseconds = 1'000'000;
    constexpr int kMostSteps = 1000;
    const long self = signalSafeThreadId();
    for (int step = 0; step < kMostSteps; ++step) {
        // With 1000 steps of a millisecond the wait ends after about a second, even if the thread
        // never clears busy.
        const long thread = busy.load();
        if (thread == 0 || thread == self) return;
        const timespec pause{0, kStepNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

bool addEndingSignalAction(void (*action)()) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    for (auto& place : actions) {
        void (*empty)() = nullptr;
        // An action found in a slot on the way is not added again.
        if (place.load() == action || place.compare_exchange_strong(empty, action)) return true;
    }
    return false;
}

} // namespace outputs

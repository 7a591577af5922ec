#include "apt/temporary_names.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "apt/ending_signals.h"

namespace {

// The signal handler's own state: a fixed table it can read without taking a lock.
enum SlotState : int { kFree, kFilling, kMaking, kArmed };
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<long> maker{0}; // the thread that makes the file, while kMaking
    int folder = -1;
    char leaf[32] = {};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
std::atomic<bool> ending{false};

// How long a signal waits, at most, for another thread to finish making a file.
constexpr long kWaitStepNanoseconds = 1'000'000;
constexpr int kMostWaitSteps = 2000;

long threadId() { return static_cast<long>(syscall(SYS_gettid)); }

void removeGuardedNames() {
    ending.store(true);
    const long self = threadId();
    for (Slot& slot : slots) {
        // The thread that the signal came to cannot finish what it makes; any other can.
        for (int step = 0;
             step < kMostWaitSteps && slot.state.load() == kMaking && slot.maker.load() != self;
             ++step) {
            const timespec pause{0, kWaitStepNanoseconds};
            nanosleep(&pause, nullptr);
        }
        if (slot.state.load() == kArmed) unlinkat(slot.folder, slot.leaf, 0);
    }
}

} // namespace

bool TemporaryNameGuard::reserve(int folder, std::string_view leaf) {
    static std::once_flag added;
    std::call_once(added, [] { addEndingSignalAction(removeGuardedNames); });
    disarm();
    if (ending.load()) return false;
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&held, signal);
    holding_ = pthread_sigmask(SIG_BLOCK, &held, &previousMask_) == 0;
    if (leaf.size() >= sizeof Slot::leaf) return true;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].leaf, leaf.data(), leaf.size());
        slots[i].leaf[leaf.size()] = '\0';
        slots[i].maker.store(threadId());
        slots[i].state.store(kMaking);
        slot_ = i;
        // A signal that came meanwhile may not have seen this slot: then it is not made.
        if (ending.load()) {
            disarm();
            return false;
        }
        return true;
    }
    return true;
}

void TemporaryNameGuard::confirm() {
    if (slot_ >= 0) slots[slot_].state.store(kArmed);
    letSignalsIn();
}

void TemporaryNameGuard::disarm() {
    if (slot_ >= 0) slots[slot_].state.store(kFree);
    slot_ = -1;
    letSignalsIn();
}

// A signal held off meanwhile is delivered here, with the name armed or free.
void TemporaryNameGuard::letSignalsIn() {
    if (!holding_) return;
    holding_ = false;
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

#include "outputs/temporary_names.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "outputs/ending_signals.h"

namespace outputs {

namespace {

// The signal handler's own state: a fixed table it can read without taking a lock.
enum SlotState : int { kFree, kFilling, kMaking, kArmed };
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<long> maker{0}; // the thread that reserves or makes the file; 0 once armed or free
    int folder = -1;
    char leaf[32] = {};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
std::atomic<bool> ending{false};

void removeGuardedNames() {
    ending.store(true);
    for (Slot& slot : slots) {
        waitForOtherThread(slot.maker);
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
        slots[i].maker.store(signalSafeThreadId());
        slots[i].folder = folder;
        std::memcpy(slots[i].leaf, leaf.data(), leaf.size());
        slots[i].leaf[leaf.size()] = '\0';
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
    if (slot_ >= 0) {
        slots[slot_].state.store(kArmed);
        slots[slot_].maker.store(0);
    }
    letSignalsIn();
}

void TemporaryNameGuard::disarm() {
    if (slot_ >= 0) {
        slots[slot_].state.store(kFree);
        slots[slot_].maker.store(0);
    }
    slot_ = -1;
    letSignalsIn();
}

// A signal held off meanwhile is delivered here, with the name armed or free.
void TemporaryNameGuard::letSignalsIn() {
    if (!holding_) return;
    holding_ = false;
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

} // namespace outputs

#include "apt/temporary_names.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace {

// The signal handler's own state: a fixed table it can read without taking a lock.
enum SlotState : int { kFree, kFilling, kArmed };
struct Slot {
    std::atomic<int> state{kFree};
    int folder = -1;
    char leaf[32] = {};
};
constexpr int kSlots = 64;
Slot slots[kSlots];

// What ends a process by default: a key, a kill, a closed terminal, or a pipe whose reader
// went away (`| head`).
constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int kGuarded = static_cast<int>(std::size(kGuardedSignals));
struct sigaction previousActions[kGuarded];

void removeArmedNames(int signal) {
    for (Slot& slot : slots) {
        if (slot.state.load() == kArmed) unlinkat(slot.folder, slot.leaf, 0);
    }
    for (int i = 0; i < kGuarded; ++i) {
        if (kGuardedSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
    }
    raise(signal); // delivered under the disposition just put back, once this handler returns
}

void installHandlers() {
    for (int i = 0; i < kGuarded; ++i) {
        struct sigaction current {};
        sigaction(kGuardedSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeArmedNames;
        sigemptyset(&action.sa_mask);
        for (int other : kGuardedSignals) sigaddset(&action.sa_mask, other);
        sigaction(kGuardedSignals[i], &action, &previousActions[i]);
    }
}

} // namespace

void TemporaryNameGuard::arm(int folder, std::string_view leaf) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    disarm();
    if (leaf.size() >= sizeof Slot::leaf) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        slots[i].folder = folder;
        std::memcpy(slots[i].leaf, leaf.data(), leaf.size());
        slots[i].leaf[leaf.size()] = '\0';
        slots[i].state.store(kArmed);
        slot_ = i;
        return;
    }
}

void TemporaryNameGuard::disarm() {
    if (slot_ < 0) return;
    slots[slot_].state.store(kFree);
    slot_ = -1;
}

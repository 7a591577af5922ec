#include "apt/temporary_names.h"

#include "apt/ending_signals.h"

#include <atomic>
#include <cstring>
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

void removeArmedNames() {
    for (Slot& slot : slots) {
        if (slot.state.load() == kArmed) unlinkat(slot.folder, slot.leaf, 0);
    }
}

} // namespace

void TemporaryNameGuard::arm(int folder, std::string_view leaf) {
    static std::once_flag added;
    std::call_once(added, [] { addEndingSignalAction(removeArmedNames); });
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

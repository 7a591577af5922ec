#pragma once

#include <cstdint>
#include <vector>

// The walk over one block step by step, exactly as its rules read, with no shortcut: the model
// that the program's walk is checked against. Pixels are appended to `pixels`.
struct ReferenceWalk {
    int16_t coarseCounter = 0;
    int32_t fineCounter = 0;
    std::vector<uint8_t> pixels;
};

inline void referenceWalk(ReferenceWalk& walk, const uint8_t* slots, uint16_t blockLength,
                          uint8_t bias, const uint8_t* table, int16_t coarseTiming,
                          int32_t fineTiming) {
    uint16_t s = 0;
    for (;;) {
        if (s >= static_cast<uint16_t>(blockLength - 1)) return; // 1. bound
        if (coarseTiming < 0) {                                  // 2. coarse drop
            walk.coarseCounter = static_cast<int16_t>(walk.coarseCounter - 1);
            if (walk.coarseCounter <= coarseTiming) {
                walk.coarseCounter = 0;
                ++s;
                continue;
            }
        }
        if (fineTiming < 0) { // 3. fine drop
            walk.fineCounter = walk.fineCounter - 1;
            if (walk.fineCounter <= fineTiming) {
                walk.fineCounter = 0;
                ++s;
                continue;
            }
        }
        uint8_t first = static_cast<uint8_t>(slots[s] - bias); // 4. pixel
        uint8_t second = static_cast<uint8_t>(slots[s + 1] - bias);
        walk.pixels.push_back(table[first * 256 + second]);
        if (coarseTiming > 0) { // 6. coarse repeat
            walk.coarseCounter = static_cast<int16_t>(walk.coarseCounter + 1);
            if (walk.coarseCounter >= coarseTiming) {
                walk.coarseCounter = 0;
                continue;
            }
        }
        if (fineTiming > 0) { // 7. fine repeat
            walk.fineCounter = walk.fineCounter + 1;
            if (walk.fineCounter >= fineTiming) {
                walk.fineCounter = 0;
                continue;
            }
        }
        ++s; // 8. next pair
    }
}

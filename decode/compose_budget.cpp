#include "decode/compose_budget.h"

#include <malloc.h>

#include <algorithm>

namespace decode {

int64_t compositeBytes(const maps::MapGrid& grid) {
    constexpr int64_t kCellBytes = sizeof(float) + sizeof(uint16_t) + 4;
    return grid.cells() * kCellBytes;
}

unsigned passesInFlight(const maps::MapGrid& grid, unsigned threads, int64_t budget) {
    const int64_t left = budget - kComposeProgramBytes - compositeBytes(grid);
    const int64_t passes = std::max<int64_t>(1, left / kComposePassBytes);
    return static_cast<unsigned>(std::clamp<int64_t>(passes, 1, std::max(1u, threads)));
}

void returnLargeBuffersWhenFreed() {
    // A threshold set stays where it is set; 1 MiB: the tiles of a layer (80 KiB) and the
    // engine's blocks come from the heaps, the signal and the pictures are mapped.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

} // namespace decode

#pragma once

#include <cstdint>

#include "maps/map_grid.h"

namespace decode {

// What a composite may hold in memory, and so how many of its passes are decoded at once: the
// composite's cells are held from the first pass to the last, and each pass in flight holds its
// recording's signal, its words, its products and its layer until its cells are on the map.
// The budget is the program's, whatever the processors; -j (or the processors) bounds the
// passes in flight further, never raises them.
inline constexpr int64_t kComposeMemoryBudget = int64_t{512} << 20;
// The program, its libraries and PROJ's tables, before any pass.
inline constexpr int64_t kComposeProgramBytes = int64_t{24} << 20;
// A 15-minute pass at 11025 Hz decodes in some 30 MiB at its height (its held signal let go
// before its picture is made): reckoned with room.
inline constexpr int64_t kComposePassBytes = int64_t{40} << 20;

// The composite's bytes a cell at most: the nadir distance (float), the pass (16 bits) and
// RGB words with alpha, or a value (float).
int64_t compositeBytes(const maps::MapGrid& grid);

// The passes decoded at once: as many as `budget` holds beside the program and the composite,
// at least one, at most `threads`.
unsigned passesInFlight(const maps::MapGrid& grid, unsigned threads,
                        int64_t budget = kComposeMemoryBudget);

// A decode's large buffers (its signal, its words, its layer's tiles) given back to the system
// when they are freed. Left to itself, glibc raises the size it maps buffers from after the
// first large one is freed, and carves the later ones from heaps that seldom shrink: each
// thread's heap grows to its decodes' height and stays there.
void returnLargeBuffersWhenFreed();

} // namespace decode

#pragma once

#include <span>

#include "lines/sync_lock.h"
#include "lines/sync_search.h"

namespace lines {

// How far either side of a line the syncs that set its course are taken from, and how many
// found syncs that takes at the least: where fewer were found, the reach grows.
struct CourseReach {
    long lines = 32;
    long leastFound = 8;
};

// The straight course of the syncs around `line`, fitted to the syncs found near it among
// `known` (consecutive lines); `line` may lie beyond them, for a course that looks ahead. With
// fewer than the least number found in all, `fallback`'s period, moved to the syncs found (or
// `fallback` itself, with none).
SyncCourse courseNear(std::span<const SyncLine> known, long line, const SyncCourse& fallback,
                      const CourseReach& reach = {});

// Where line `index` of `known` starts: the syncs found on it and on the line either side,
// moved along `course` to it, the middle one of them (at the ends the three lines move
// inwards), so that a step in the stream (a block that lost or gained a sample) is followed and
// the jitter of one sync is not. Where none of them was found, the course's place.
double straightStart(std::span<const SyncLine> known, std::size_t index, const SyncCourse& course);

} // namespace lines

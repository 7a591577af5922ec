#pragma once

#include <optional>

#include "lines/sync_search.h"

namespace threads {
class ThreadTeam;
}

namespace lines {

// The straight course of the syncs: line n's sync stands at offset + n * period.
struct SyncCourse {
    double offset = 0;
    double period = 0;

    double at(double line) const { return offset + period * line; }
};

// The course of the syncs in a stretch of the stream whose line period is roughly known: the
// best place of each line votes for the straight course through most of them, then the syncs
// are looked for where that course expects them and the course is fitted to those found, a few
// times over. Nothing when too few lines of the stretch show a sync that agrees with the
// others (at least three, and the search's least share).
struct SyncLock {
    SyncCourse course;
    long lines = 0; // lines wholly inside the stretch
    long found = 0;
};

std::optional<SyncLock> lockOnSyncs(const PixelStretch& stretch, double roughPeriod,
                                    const SyncSearch& search = {});
// The same, the scores and the votes spread over the helpers' threads: the same lock, bit for
// bit.
std::optional<SyncLock> lockOnSyncs(const PixelStretch& stretch, double roughPeriod,
                                    const SyncSearch& search, threads::ThreadTeam& helpers);

} // namespace lines

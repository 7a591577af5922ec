#pragma once

#include <cstdint>
#include <span>

#include "lines/stream_window.h"
#include "lines/sync_correlator.h"

namespace lines {

// How Sync A is looked for in the lines of a stream whose line period is roughly known.
struct SyncSearch {
    double candidateThreshold = 0.4; // coefficient of the best place in a line that may vote
    double threshold = 0.5;          // coefficient that counts as a sync where the lines expect one
    double leastShare = 0.1;         // of the lines, that must show a sync (and at least three)
    double searchRadius = 10;        // pixels either side of where the lines expect a sync
    double tolerance = 3; // pixels from the lines' straight course that a found sync may stand
};

// Where a line's sync was seen (or, when it was not, where the lines put it).
struct SyncLine {
    long line = 0;
    double position = 0;
    double score = -1;
    bool found = false;
};

// The sync nearest `expected`: the best whole position within the search radius, then the best
// sixteenth of a pixel around it. Found when its coefficient reaches the threshold.
SyncLine lookNear(const SyncCorrelator& correlator, const PixelStretch& stream, long line,
                  double expected, const SyncSearch& search);

} // namespace lines

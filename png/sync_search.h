#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Sync A in every line of a stream whose line period is roughly known: where each line's sync
// stands, whether it was found, and the straight line (start of line 0, period) fitted to the
// syncs found. A drifting clock shows as a period other than 4800.
struct SyncSearch {
    double candidateThreshold = 0.4; // coefficient of the best place in a line that may vote
    double threshold = 0.5;   // coefficient that counts as a sync where the fit expects one
    double leastShare = 0.1;  // of the lines, that must show a sync (and at least three)
    double searchRadius = 10; // pixels either side of where the fit expects a sync
    double tolerance = 3;     // pixels from the fit that a found sync may stand
};

struct SyncLine {
    long line = 0;        // counted from the fit's line 0
    double position = 0;  // where its sync was seen (or the fit's place when it was not)
    double score = -1;
    bool found = false;
};

struct SyncFit {
    double offset = 0; // start of line 0
    double period = 0; // pixels per line
    std::vector<SyncLine> lines; // every line wholly inside the stream, in order
    long found = 0;

    double expected(long line) const { return offset + period * static_cast<double>(line); }
};

// Nothing when too few lines show a sync that agrees with the others.
[[nodiscard]] std::optional<SyncFit> findSyncs(std::span<const uint8_t> pixels, double roughPeriod,
                                 const SyncSearch& search = {});

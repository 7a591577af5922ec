#pragma once

#include <vector>

#include "png/sync_search.h"

// Where each line starts: on the fitted line, moved by what the syncs of the nearby lines say,
// so that a step in the stream (a block that lost or gained a sample) is followed and the
// jitter of single syncs is not.
std::vector<double> straightLineStarts(const SyncFit& fit);

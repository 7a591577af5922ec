#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "decode/decode_settings.h"
#include "decode/recording_decode.h"

namespace decode {

// How far the whole run has come.
struct RunProgress {
    std::size_t done = 0; // recordings finished
    std::size_t total = 0;
    double share = 0; // of all the work, 0..1: the finished ones and the share of each running one
    double secondsLeft = -1; // about; negative until it can be told
};

// Decodes every job, `parallel` at a time, each in a thread with an engine state of its own.
// `finished` is called in the calling thread for each recording as it is done, one at a time,
// so that what it prints comes out whole; `tick` every fraction of a second meanwhile, and once
// more when all are done. Where the system gives fewer threads, fewer run (none: the calling
// thread decodes them). A decode that runs out of memory or threads while others run is
// decoded again later, one thread fewer from then on; alone, it is that recording's failure,
// with the step it was at. Whatever `finished` or `tick` throws, every thread is joined before
// it leaves.
void decodeAll(const std::vector<RecordingJob>& jobs, const DecodeSettings& settings,
               unsigned parallel,
               const std::function<void(const RecordingJob&, const DecodeOutcome&,
                                        const RunProgress&)>& finished,
               const std::function<void(const RunProgress&)>& tick);

} // namespace decode

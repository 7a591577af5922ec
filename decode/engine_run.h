#pragma once

#include "decode/engine_input.h"
#include "decode/pixel_sink.h"
#include "demod/block_loop.h"
#include "frontend/demod_settings.h"

namespace decode {

struct EngineOutcome {
    bool headerRead = true; // false: the file is shorter than its header
    LoopResult loop;        // how the block loop ended
    bool imageWriteFailed = false;
};

// tulma's own engine over `input`, as tulma runs it with `settings`: the header read into the
// sample buffer (when `readHeader`; a converted stream has none), the demodulator table, and
// the block loop with its walk, writing into `sink` and talking to a console that has no keys
// and shows nothing. A block that `input` completes is marked in `sink`, so that the stream is
// cut where the recording ends.
EngineOutcome runEngine(EngineInput& input, bool readHeader, const DemodSettings& settings,
                        PixelSink& sink);

} // namespace decode

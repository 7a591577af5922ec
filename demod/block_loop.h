#pragma once

#include <cstdint>
#include <string>

#include "demod/block_loop_settings.h"
#include "demod/console_port.h"
#include "demod/demodulator_table.h"
#include "demod/run_state.h"

// Why the block loop ended.
enum class LoopEnd {
    Interrupted,      // ESC
    EndOfInput,       // a short block or a short .VOC block head
    UnsupportedBlock, // a .VOC block that is not sound data (the terminator among them)
    BlockTooBig,      // a .VOC sound block of more than 32768 - 2 samples
    BlockTooSmall,    // a .VOC sound block too short for its DMA adjustment
    ReadFailed,       // the input could not be read
    WriteFailed,      // an image write stored fewer bytes than it was given
};

struct LoopResult {
    LoopEnd end = LoopEnd::EndOfInput;
    uint8_t blockType =
        0; // with UnsupportedBlock: the ID of the .VOC block met (0: the terminator)
    bool imageWriteFailed = false; // in the walk or in the final write of finishImage
};

// Whether the loop ended where a recording ends: at the end of the input, or at a .VOC
// terminator block.
bool endedAtRecordingEnd(const LoopResult& result);

// The line the loop prints at its end, without its line end: "Block header ID 05 is not
// supported.", "Input file block size too big." or "... too small."; empty for the other ends.
std::string loopEndMessage(const LoopResult& result);

// Reads and conditions the input block by block and demodulates each block, with the opening
// lines, one progress line per block and the message of its end on the console; then writes
// the pixels still buffered (unless a write has failed). Never ends the process.
[[nodiscard]] LoopResult runBlockLoop(RunState& run, const BlockLoopSettings& settings,
                                      const DemodulatorTable& table, ConsolePort& console);

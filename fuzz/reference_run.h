#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demod/block_loop.h"
#include "frontend/demod_settings.h"

// A whole demodulation worked out the plain way, block by block from the rules of the block
// loop and the step-by-step walk, with none of the program's buffering or shortcuts: what the
// fuzzer holds the program's image and ending against.
struct ReferenceRun {
    std::vector<uint8_t> image;
    int64_t blocksDone = 0;
    LoopEnd end = LoopEnd::EndOfInput;
    std::string endMessage; // what the loop prints when it ends, if anything
};

// `recording` is the whole file; `keys` are the keys the loop meets, one per block, in order.
// Requires a recording at least as long as its header.
ReferenceRun referenceRun(const DemodSettings& settings, const std::vector<uint8_t>& recording,
                          const std::string& keys, const uint8_t* table);

// An upper bound on the pixels any run with these settings makes from a recording of
// `recordingBytes` bytes. The settings are those the command line accepts, so neither factor keeps
// the walk on one pair.
uint64_t mostPixels(const DemodSettings& settings, std::size_t recordingBytes);

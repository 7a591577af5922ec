#pragma once

#include <cstdint>

#include "demod/byte_stream.h"
#include "demod/pixel_stream.h"
#include "demod/sample_buffer.h"
#include "formats/sample_formats.h"

// The state of one run, from the opened files to the closing line.
struct RunState {
    ByteStream* input = nullptr;
    ByteStream* output = nullptr; // the input stream itself in in-place mode

    int64_t readPosition = 0; // where the next block's read starts
    // Samples read for the block, then its adjusted length.
    uint16_t blockLength = sample_formats::kVocBlockSamples;
    int64_t blocksDone = 0; // blocks demodulated; its parity picks the DMA factor
    int32_t blockAverage = 0;
    uint8_t bias = 0;

    SampleBuffer samples;
    PixelStream pixels;

    bool inPlace() const { return output == input; }
};

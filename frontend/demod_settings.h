#pragma once

#include <cstdint>
#include <string>

#include "demod/block_loop_settings.h"
#include "formats/file_kind.h"

// Everything the command line decides. Filled by the two passes over the arguments and only
// read afterwards.
struct DemodSettings {
    int16_t oddAdjust = 2;       // DMA block adjustment of odd-numbered blocks
    int16_t evenAdjust = 3;      // DMA block adjustment of even-numbered blocks
    int16_t coarseTiming = -601; // coarse (line) timing factor
    int32_t fineTiming = 0;      // fine (image skew) timing factor
    int16_t scale = 255;         // input value scale factor, always 1..4095
    int16_t invert = 0;          // 0 or 1
    int16_t zeroCentered = 0;    // 0 or 1: samples are centred about 0 instead of 128
    FileKind fileKind = FileKind::Voc;
    int16_t headerLength = 0; // bytes before the first block

    bool inputAccepted = false;
    std::string inputPath;  // the input name as typed: the file that is opened
    std::string inputName;  // its upper-cased copy: chooses the kind, shown in messages
    std::string outputName; // empty: the image is written over the input (in-place mode)

    bool inPlace() const { return outputName.empty(); }
};

// The part of the settings that the block loop reads.
inline BlockLoopSettings blockLoopSettings(const DemodSettings& settings) {
    return {settings.fileKind,
            settings.zeroCentered != 0,
            settings.evenAdjust,
            settings.oddAdjust,
            {settings.coarseTiming, settings.fineTiming}};
}

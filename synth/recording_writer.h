#pragma once

#include <cstdint>
#include <vector>

#include "synth/synth_settings.h"

namespace synth {

// The bytes of a recording in one of tulma's formats: headerless .BIN; a canonical 44-byte mono
// 8-bit .WAV; a .VOC with its 26-byte header, one sound block per `vocBlockSamples` samples
// (time constant of the rate, pack 0) and a terminator block.
std::vector<uint8_t> encodeRecording(const std::vector<uint8_t>& samples, RecordingFormat format,
                                     double sampleRate, long vocBlockSamples);

} // namespace synth

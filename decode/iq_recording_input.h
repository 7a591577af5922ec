#pragma once

#include <memory>
#include <string>

#include "baseband/fm_demodulator.h"
#include "baseband/recording_layout.h"
#include "decode/decode_settings.h"
#include "decode/recording_input.h"

namespace decode {

// A baseband recording opened for the engine: its FM carrier demodulated (baseband/), the
// audio brought to 9600 Hz by the audio room's resampler and held until its loudest sample
// sets the 8-bit level, as a conversion does. The demodulation runs at the first read.
tulma::Result<std::unique_ptr<RecordingInput>, RecordingInputError>
openIqRecording(const std::string& recording, const baseband::IqLayout& layout,
                const DecodeSettings& settings);

// "found 452 Hz below the centre at 0.0 s, from -470 to -430 Hz over the recording, C/N0 up to
// 72.3 dB-Hz (median 71.9), seen in 100 % of it".
std::string carrierText(const baseband::CarrierReport& carrier);

} // namespace decode

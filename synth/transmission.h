#pragma once

#include <array>

#include "apt/apt_format.h"
#include "images/grey_picture.h"

namespace synth {

// The true picture of a transmission: `lines` lines of 2080 words, channel A's image from
// `imageA` and B's from `imageB` (both 909 words wide, repeated from the top when shorter), each
// channel's telemetry and space words from `telemetry`. The transmission's line numbers, which
// place the telemetry wedges and the minute markers, start at `firstLineNumber`.
images::GreyPicture composeTransmission(const images::GreyPicture& imageA,
                                        const images::GreyPicture& imageB, long lines,
                                        const std::array<apt::TelemetryLevels, 2>& telemetry,
                                        long firstLineNumber = 0);

} // namespace synth

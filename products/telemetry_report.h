#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "products/frame_calibration.h"
#include "products/satellite.h"
#include "products/telemetry_frames.h"

// The telemetry as the user reads it: a table of each frame's wedges, the sensors they name and,
// with a satellite's figures, the black body's temperature and the infrared channels' counts.
namespace products {

using ChannelSensors = std::array<std::optional<Sensor>, 2>; // A, B

// "channel A: 2 (near infrared), channel B: 4 (thermal infrared)"
std::string describeSensors(const ChannelSensors& sensors);

// Lines of text for frame `number` (from 1).
std::vector<std::string> describeFrame(const TelemetryFrame& frame, int number,
                                       const ChannelSensors& sensors,
                                       const std::optional<FrameCalibration>& calibration);

// What to say when a picture of `lines` lines holds no frame.
std::string describeNoFrame(int lines);

} // namespace products

#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "products/telemetry_frames.h"
#include "products/telemetry_report.h"

// Which sensor each channel carries, frame by frame: NOAA-19's channel A, say, carries 2 by day
// and 3B at night, and switches over the terminator in the middle of a pass.
namespace products {

struct SensorChange {
    int line = 0; // the first line of the new sensor
    Sensor from = Sensor::Ch1, to = Sensor::Ch1;
};

struct SensorTrack {
    std::vector<ChannelSensors> perFrame;
    ChannelSensors main; // per channel, the sensor most frames name
    std::array<std::vector<SensorChange>, 2> changes;
    std::array<int, 2> averaged{};  // frames read together with their neighbours
    std::array<int, 2> uncertain{}; // frames still too noisy to tell after that
};

SensorTrack trackSensors(const std::vector<TelemetryFrame>& frames);

// The sensor that line `line` of `channel` was made by: that of the nearest frame naming one.
std::optional<Sensor> sensorOfLine(const SensorTrack& track,
                                   const std::vector<TelemetryFrame>& frames, apt::Channel channel,
                                   int line);

// "channels: A 2 (near infrared), B 4 (thermal infrared)", then for each channel that changes
// "channel A: 2 until line 1234, then 3B", and a note ("sensors: ...") for frames read over
// their neighbours.
std::vector<std::string> describeChannels(const SensorTrack& track);

} // namespace products

#pragma once

#include <optional>
#include <vector>

#include "apt/apt_format.h"
#include "products/satellite.h"
#include "products/telemetry_frames.h"

namespace products {

// The sensor that a channel of a frame carries: the one of wedges 1 to 6 whose level wedge 16
// comes closest to. Nothing when those wedges were not all read.
[[nodiscard]] std::optional<Sensor> identifySensor(const ChannelWedges& wedges);

struct SensorReading {
    std::optional<Sensor> sensor;
    bool sure = false;  // wedge 16 stands clear of the other candidates, beyond its noise
    int framesRead = 0; // over how many frames the wedges were averaged
};

// The sensor of `channel` in frame `frame`. Where the frame alone is too noisy to tell (wedge 16
// lies within three standard errors of the midpoint between two candidates), the wedges are
// averaged over it and its neighbours, one more on each side at a time up to three.
[[nodiscard]] SensorReading identifySensorAround(const std::vector<TelemetryFrame>& frames,
                                                 std::size_t frame, apt::Channel channel);

} // namespace products

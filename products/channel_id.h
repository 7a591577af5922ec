#pragma once

#include <optional>

#include "products/satellite.h"
#include "products/telemetry_frames.h"

namespace products {

// The sensor that a channel of a frame carries: the one of wedges 1 to 6 whose level wedge 16
// comes closest to. Nothing when those wedges were not all read.
[[nodiscard]] std::optional<Sensor> identifySensor(const ChannelWedges& wedges);

} // namespace products

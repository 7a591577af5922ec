#include "products/channel_id.h"

#include <cmath>
#include <limits>

namespace products {

namespace {

constexpr int kIdWedge = 16;
constexpr int kCandidates = 6;

} // namespace

std::optional<Sensor> identifySensor(const ChannelWedges& wedges) {
    const WedgeReading& id = wedges[kIdWedge - 1];
    if (!id.read()) return std::nullopt;
    int nearest = 0;
    double distance = std::numeric_limits<double>::max();
    for (int wedge = 1; wedge <= kCandidates; ++wedge) {
        const WedgeReading& candidate = wedges[static_cast<std::size_t>(wedge - 1)];
        if (!candidate.read()) return std::nullopt;
        if (std::abs(candidate.level - id.level) < distance) {
            distance = std::abs(candidate.level - id.level);
            nearest = wedge;
        }
    }
    return sensorOfIdWedge(nearest);
}

} // namespace products

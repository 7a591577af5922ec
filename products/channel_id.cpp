#include "products/channel_id.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace products {

namespace {

constexpr int kIdWedge = 16;
constexpr int kCandidates = 6;
constexpr int kWidestReach = 3;    // neighbours on each side at most
constexpr double kClearance = 3.0; // standard errors between wedge 16 and the nearest other call

struct Nearest {
    int wedge = 0;
    bool sure = false;
};

// The candidate nearest to wedge 16, and whether the next nearest is clearly farther, from the
// levels and standard errors of wedges 1 to 6 and 16.
Nearest nearestCandidate(const std::array<double, kCandidates + 1>& level,
                         const std::array<double, kCandidates + 1>& error) {
    const double id = level[kCandidates];
    int best = 0, second = -1;
    for (int w = 1; w < kCandidates; ++w) {
        if (std::abs(level[static_cast<std::size_t>(w)] - id) <
            std::abs(level[static_cast<std::size_t>(best)] - id)) {
            second = best, best = w;
        } else if (second < 0 || std::abs(level[static_cast<std::size_t>(w)] - id) <
                                     std::abs(level[static_cast<std::size_t>(second)] - id)) {
            second = w;
        }
    }
    auto b = static_cast<std::size_t>(best), s = static_cast<std::size_t>(second);
    // Wedge 16 is called for the nearer of the two where it lies on its side of their midpoint.
    double margin = std::abs(std::abs(level[s] - id) - std::abs(level[b] - id)) / 2.0;
    double noise = std::sqrt(error[kCandidates] * error[kCandidates] +
                             (error[b] * error[b] + error[s] * error[s]) / 4.0);
    return {best + 1, margin > kClearance * noise};
}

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

SensorReading identifySensorAround(const std::vector<TelemetryFrame>& frames, std::size_t frame,
                                   apt::Channel channel) {
    SensorReading reading;
    if (!identifySensor(frames[frame].channel(channel).wedges)) return reading;
    for (int reach = 0; reach <= kWidestReach; ++reach) {
        std::array<double, kCandidates + 1> sum{}, variance{};
        int n = 0;
        const std::size_t first =
            frame >= static_cast<std::size_t>(reach) ? frame - static_cast<std::size_t>(reach) : 0;
        const std::size_t last =
            std::min(frames.size() - 1, frame + static_cast<std::size_t>(reach));
        for (std::size_t f = first; f <= last; ++f) {
            const ChannelWedges& wedges = frames[f].channel(channel).wedges;
            if (!identifySensor(wedges)) continue;
            for (int w = 0; w <= kCandidates; ++w) {
                const WedgeReading& wedge =
                    wedges[static_cast<std::size_t>(w == kCandidates ? kIdWedge - 1 : w)];
                sum[static_cast<std::size_t>(w)] += wedge.level;
                variance[static_cast<std::size_t>(w)] += wedge.error * wedge.error;
            }
            ++n;
        }
        std::array<double, kCandidates + 1> level{}, error{};
        for (std::size_t w = 0; w < level.size(); ++w)
            level[w] = sum[w] / n, error[w] = std::sqrt(variance[w]) / n;
        Nearest nearest = nearestCandidate(level, error);
        reading = {sensorOfIdWedge(nearest.wedge), nearest.sure, n};
        if (nearest.sure) break;
    }
    return reading;
}

} // namespace products

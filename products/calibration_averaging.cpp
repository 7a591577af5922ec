#include "products/calibration_averaging.h"

#include <algorithm>
#include <cmath>

#include "products/thermal_calibration.h"

namespace products {

namespace {

bool usable(const std::optional<FrameCalibration>& frame) { return frame && !frame->prtsAtRails; }

double median(std::vector<double> values) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

int frameReachFor(const std::vector<std::optional<FrameCalibration>>& frames) {
    std::vector<double> steps;
    const FrameCalibration* previous = nullptr;
    for (const auto& frame : frames) {
        if (!usable(frame)) continue;
        if (previous != nullptr)
            steps.push_back(std::abs(frame->blackbodyKelvin - previous->blackbodyKelvin));
        previous = &*frame;
    }
    if (steps.empty()) return 0;
    // The median of |difference| of two readings with noise sigma is 0.6745 sqrt(2) sigma.
    const double sigma = median(steps) / (0.6745 * std::sqrt(2.0));
    // The mean of 2k + 1 frames has sigma / sqrt(2k + 1).
    const double framesNeeded = (sigma / kBlackbodyTarget) * (sigma / kBlackbodyTarget);
    if (!(framesNeeded > 1.0)) return 0; // a clean pass, or no figure to go by
    return std::min(kWidestFrameReach, static_cast<int>(std::ceil((framesNeeded - 1.0) / 2.0)));
}

void averageWedgesOverFrames(std::vector<std::optional<FrameCalibration>>& calibrations,
                             const std::vector<TelemetryFrame>& frames,
                             const std::vector<std::array<std::optional<Sensor>, 2>>& sensors,
                             const SatelliteFigures& figures, int reach) {
    if (reach <= 0) return;
    const std::vector<std::optional<FrameCalibration>> read = calibrations;
    const auto n = static_cast<long>(std::min(frames.size(), calibrations.size()));
    for (long f = 0; f < n; ++f) {
        if (!usable(read[static_cast<std::size_t>(f)])) continue;
        TelemetryFrame pooled = frames[static_cast<std::size_t>(f)];
        int prtFrames = 0;
        // As many frames near the pass's ends as in its middle: the window slides inwards.
        const long first = std::max(0L, std::min(f - reach, n - 1 - 2L * reach));
        const long last = std::min(n - 1, first + 2L * reach);
        for (std::size_t c = 0; c < 2; ++c) {
            ChannelTelemetry& channel = pooled.channels[c];
            std::array<double, apt::kWedgesPerFrame> sums{}, variances{};
            std::array<int, apt::kWedgesPerFrame> counts{};
            double spaceSum = 0;
            int spaceCount = 0;
            for (long g = first; g <= last; ++g) {
                if (!usable(read[static_cast<std::size_t>(g)])) continue;
                prtFrames += c == 0 ? 1 : 0;
                const ChannelTelemetry& other = frames[static_cast<std::size_t>(g)].channels[c];
                const bool same = sensors[static_cast<std::size_t>(g)][c] ==
                                  sensors[static_cast<std::size_t>(f)][c];
                for (int w = 1; w <= apt::kWedgesPerFrame; ++w) {
                    const WedgeReading& wedge = other.wedges[static_cast<std::size_t>(w - 1)];
                    // The back scan and the last wedge, the sensor's own, belong to the sensor.
                    if (!wedge.read() ||
                        (!same && (w == kBackScanWedge || w == apt::kWedgesPerFrame)))
                        continue;
                    sums[static_cast<std::size_t>(w - 1)] += wedge.level;
                    variances[static_cast<std::size_t>(w - 1)] += wedge.error * wedge.error;
                    ++counts[static_cast<std::size_t>(w - 1)];
                }
                if (same && other.space.read()) spaceSum += other.space.level, ++spaceCount;
            }
            for (std::size_t w = 0; w < sums.size(); ++w) {
                if (counts[w] == 0) continue;
                channel.wedges[w].level = sums[w] / counts[w];
                channel.wedges[w].error = std::sqrt(variances[w]) / counts[w];
            }
            if (spaceCount > 0) channel.space.level = spaceSum / spaceCount;
        }
        const std::optional<LevelMap> a = LevelMap::fromWedges(pooled.channels[0].wedges);
        const std::optional<LevelMap> b = LevelMap::fromWedges(pooled.channels[1].wedges);
        std::optional<FrameCalibration> fresh =
            calibrateFrame(pooled, {a ? &*a : nullptr, b ? &*b : nullptr}, figures);
        if (!fresh) continue;
        fresh->framesAveraged = prtFrames;
        // A channel that showed no counts of its own in the frame shows none averaged either.
        for (std::size_t c = 0; c < 2; ++c) {
            if (!read[static_cast<std::size_t>(f)]->channels[c]) fresh->channels[c].reset();
        }
        calibrations[static_cast<std::size_t>(f)] = fresh;
    }
}

} // namespace products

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

void averageOverFrames(std::vector<std::optional<FrameCalibration>>& frames,
                       const std::vector<std::array<std::optional<Sensor>, 2>>& sensors,
                       const SatelliteFigures& figures, int reach) {
    if (reach <= 0) return;
    const std::vector<std::optional<FrameCalibration>> read = frames;
    const auto n = static_cast<long>(frames.size());
    for (long f = 0; f < n; ++f) {
        auto& frame = frames[static_cast<std::size_t>(f)];
        if (!usable(frame)) continue;
        std::array<double, 4> prts{};
        std::array<ChannelCounts, 2> counts{};
        std::array<int, 2> countFrames{};
        int prtFrames = 0;
        for (long g = std::max(0L, f - reach); g <= std::min(n - 1, f + reach); ++g) {
            const auto& other = read[static_cast<std::size_t>(g)];
            if (!usable(other)) continue;
            for (std::size_t i = 0; i < prts.size(); ++i) prts[i] += other->prtCounts[i];
            ++prtFrames;
            for (std::size_t c = 0; c < 2; ++c) {
                const bool same = sensors[static_cast<std::size_t>(g)][c] ==
                                  sensors[static_cast<std::size_t>(f)][c];
                if (!frame->channels[c] || !other->channels[c] || !same) continue;
                counts[c].space += other->channels[c]->space;
                counts[c].blackbody += other->channels[c]->blackbody;
                ++countFrames[c];
            }
        }
        for (std::size_t i = 0; i < prts.size(); ++i) {
            frame->prtCounts[i] = prts[i] / prtFrames;
            frame->prtKelvin[i] = prtTemperature(figures.prt[i], frame->prtCounts[i]);
        }
        frame->blackbodyKelvin = blackbodyTemperature(figures, frame->prtCounts);
        frame->framesAveraged = prtFrames;
        for (std::size_t c = 0; c < 2; ++c) {
            if (countFrames[c] == 0) continue;
            frame->channels[c] = ChannelCounts{counts[c].space / countFrames[c],
                                               counts[c].blackbody / countFrames[c]};
        }
    }
}

} // namespace products

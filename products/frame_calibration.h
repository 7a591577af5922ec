#pragma once

#include <array>
#include <optional>

#include "products/calibration_figures.h"
#include "products/linearisation.h"
#include "products/thermal_calibration.h"

// What one frame's telemetry says about the instrument, in its own counts.
namespace products {

inline constexpr int kFirstPrtWedge = 10;
inline constexpr int kBackScanWedge = 15;

struct ChannelCounts {
    double space = 0;     // the channel's view of space
    double blackbody = 0; // its back scan: the view of the internal black body
};

struct FrameCalibration {
    std::array<double, 4> prtCounts{};
    std::array<double, 4> prtKelvin{};
    double blackbodyKelvin = 0;
    // A PRT word at a rail (0 or 255) stands for every temperature beyond it alike: the
    // telemetry was lost, and the frame calibrates no channel.
    bool prtsAtRails = false;
    int framesAveraged =
        1; // over how many frames its counts were averaged (calibration_averaging.h)
    std::array<std::optional<ChannelCounts>, 2> channels; // A, B: where the frame shows them
};

// Nothing when the frame has no level map of its own or none of its PRT wedges were read.
// The PRT wedges, which both channels carry, are averaged over the channels.
[[nodiscard]] std::optional<FrameCalibration> calibrateFrame(const TelemetryFrame& frame,
                                                             const PictureLevels& levels,
                                                             std::size_t frameIndex,
                                                             const SatelliteFigures& figures);
// The same with each channel's level map given (nullptr: the channel has none).
[[nodiscard]] std::optional<FrameCalibration>
calibrateFrame(const TelemetryFrame& frame, const std::array<const LevelMap*, 2>& maps,
               const SatelliteFigures& figures);

// The calibration of a thermal channel that the frame gives: nothing where it lacks its counts.
[[nodiscard]] std::optional<ThermalCalibration>
thermalCalibration(const FrameCalibration& frame, apt::Channel channel, const ThermalBand& band);

} // namespace products

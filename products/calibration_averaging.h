#pragma once

#include <array>
#include <optional>
#include <vector>

#include "products/calibration_figures.h"
#include "products/frame_calibration.h"
#include "products/satellite.h"

// On a weak signal one frame's wedges are too noisy to calibrate with: its black body wanders by
// a kelvin or more from frame to frame, while the instrument's own changes over minutes. There
// the PRT counts, and each channel's back scan and space counts, are averaged over neighbouring
// frames, as many as the scatter between frames calls for.
namespace products {

// The black body's standard error aimed at, kelvin.
inline constexpr double kBlackbodyTarget = 0.15;
// Frames on each side at most: fifteen frames span some sixteen minutes, a whole pass.
inline constexpr int kWidestFrameReach = 7;

// How many frames on each side to average over, from the scatter of the black body between
// successive frames (a robust estimate of one frame's noise): 0 for a clean signal.
int frameReachFor(const std::vector<std::optional<FrameCalibration>>& frames);

// Each frame's counts averaged over the frames within `reach` of it: the PRTs over every frame
// whose telemetry is not lost, a channel's counts over the frames whose channel names the same
// sensor. The black body and the PRTs' kelvin follow from the averaged counts.
void averageOverFrames(std::vector<std::optional<FrameCalibration>>& frames,
                       const std::vector<std::array<std::optional<Sensor>, 2>>& sensors,
                       const SatelliteFigures& figures, int reach);

} // namespace products

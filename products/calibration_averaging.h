#pragma once

#include <array>
#include <optional>
#include <vector>

#include "products/calibration_figures.h"
#include "products/frame_calibration.h"
#include "products/satellite.h"
#include "products/telemetry_frames.h"

// On a weak signal one frame's wedges are too noisy to calibrate with: its black body wanders by
// a kelvin or more from frame to frame, while the instrument's own changes over minutes. There
// the wedges' levels are averaged over neighbouring frames, as many as the scatter between frames
// calls for, and the frame is calibrated from them.
namespace products {

// The black body's standard error aimed at, kelvin.
inline constexpr double kBlackbodyTarget = 0.15;
// Frames on each side at most: fifteen frames span some sixteen minutes, a whole pass.
inline constexpr int kWidestFrameReach = 7;

// How many frames on each side to average over, from the scatter of the black body between
// successive frames (a robust estimate of one frame's noise): 0 for a clean signal.
int frameReachFor(const std::vector<std::optional<FrameCalibration>>& frames);

// Each frame calibrated afresh from its wedges' levels averaged over the frames within `reach`
// of it, 2 reach + 1 frames near the pass's ends too (`frames` and `calibrations` in step): the
// PRT, staircase and zero-modulation wedges over every frame whose telemetry is not lost, a
// channel's back scan and space over the frames whose channel names the same sensor. A level map
// made from one frame's noisy wedges bends the PRT words near the bottom of the scale, where the
// noise lifts every level alike; made from the averaged wedges it does not.
void averageWedgesOverFrames(std::vector<std::optional<FrameCalibration>>& calibrations,
                             const std::vector<TelemetryFrame>& frames,
                             const std::vector<std::array<std::optional<Sensor>, 2>>& sensors,
                             const SatelliteFigures& figures, int reach);

} // namespace products

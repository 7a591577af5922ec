#pragma once

#include <optional>
#include <string_view>

// How each satellite's AVHRR looks away from the ideal: small turns of the instrument about the
// track (roll), across it (pitch) and about the vertical (yaw), and how far its clock is off.
namespace geo {

struct Attitude {
    double yawDegrees = 0.0;
    double pitchDegrees = 0.0;
    double rollDegrees = 0.0;
    // Added to every line's time: the satellite's clock runs this far ahead of the time the
    // lines are given.
    double clockSeconds = 0.0;
};

struct AttitudeRow {
    int satellite; // 15, 18, 19
    Attitude attitude;
    std::string_view source;
};

// The corrections the tools apply by default (with --attitude none, an ideal instrument and
// clock). Nothing for a satellite without a row.
std::optional<AttitudeRow> attitudeOf(int satellite);

} // namespace geo

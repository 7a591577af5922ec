#pragma once

#include <optional>

namespace baseband {

// The APT downlinks of the satellites tulma knows: NOAA 15, 18 and 19.
inline constexpr double kAptDownlinks[] = {137620000.0, 137912500.0, 137100000.0};

// Where, from the centre of a recording tuned to `centreFrequency` at `rate` pairs a second, a
// satellite's carrier is to be looked for: nothing when a downlink lies within `span` of the
// centre (a search about the centre finds it), else the nearest downlink whose channel
// (`halfWidth` either way, and the Doppler shift) the recording's band holds, if any.
std::optional<double> downlinkOffset(double centreFrequency, double rate, double span,
                                     double halfWidth);

} // namespace baseband

#pragma once

#include <cstddef>
#include <span>

namespace audio {

// How far a recording's signal stands above its noise, from its first samples: the power below
// 4750 Hz (the picture's subcarrier and its sidebands, with the noise there) over the power above
// 4750 Hz (noise alone), in decibels. White noise of a recording made at `rate` spreads evenly up
// to rate / 2, so the figure falls with the signal-to-noise ratio; a clean recording gives a
// high one. A recording too slow to have a band above 5000 Hz, or too short, gives 0.
double bandOverNoiseDb(std::span<const float> mono, double rate);

} // namespace audio

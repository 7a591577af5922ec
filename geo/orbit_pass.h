#pragma once

#include "geo/map_error.h"
#include "geo/pass_geolocation.h"
#include "orbit/orbit_error.h"
#include "orbit/satellite_orbit.h"
#include "orbit/utc_time.h"
#include "result/result.h"

// A pass's geolocation from its satellite's orbit: SGP4's inertial states at each line's time
// and the Greenwich sidereal time that turns them with the Earth.
namespace geo {

// The state at an instant, or why SGP4 cannot give it.
tulma::Result<SatelliteState, orbit::OrbitError> stateOnOrbit(const orbit::SatelliteOrbit& orbit,
                                                              orbit::UtcTime time);

// The pass of `lines` lines whose first was sent at `firstLine` (UTC, before the attitude's
// clock offset); fails where SGP4 does at either end of the pass.
tulma::Result<PassGeolocation, orbit::OrbitError>
locatePassOnOrbit(const orbit::SatelliteOrbit& orbit, orbit::UtcTime firstLine,
                  const Attitude& attitude, int lines);

} // namespace geo

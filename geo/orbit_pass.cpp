#include "geo/orbit_pass.h"

#include "orbit/earth_frame.h"
#include "orbit/sgp4.h"

namespace geo {

tulma::Result<SatelliteState, orbit::OrbitError> stateOnOrbit(const orbit::SatelliteOrbit& orbit,
                                                              orbit::UtcTime time) {
    auto teme = orbit::sgp4State(orbit.model, (time - orbit.elements.epoch) / 60.0);
    if (!teme) return tulma::fail(teme.error());
    const orbit::Vector3& p = teme->positionKm;
    const orbit::Vector3& v = teme->velocityKmPerS;
    return SatelliteState{
        {p.x, p.y, p.z}, {v.x, v.y, v.z}, orbit::greenwichSiderealTime(orbit::julianDate(time))};
}

tulma::Result<PassGeolocation, orbit::OrbitError>
locatePassOnOrbit(const orbit::SatelliteOrbit& orbit, orbit::UtcTime firstLine,
                  const Attitude& attitude, int lines) {
    // Both ends first: SGP4 fails, if at all, on the way (decay), so a pass whose ends it gives
    // it gives whole; a state it still refuses in between keeps the line before's.
    for (double seconds : {0.0, (lines - 1) * kSecondsPerLine}) {
        auto end = stateOnOrbit(orbit, firstLine + seconds + attitude.clockSeconds);
        if (!end) return tulma::fail(end.error());
    }
    SatelliteState last;
    Ephemeris ephemeris = [&](double seconds) {
        auto state = stateOnOrbit(orbit, firstLine + seconds);
        if (state) last = *state;
        return last;
    };
    return locatePass(ephemeris, attitude, lines);
}

} // namespace geo

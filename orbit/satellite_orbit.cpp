/*
 * Couples an element set with the SGP4 model made from it and answers where the satellite is and
 * which way it goes. The position and direction queries go through earthFixedState, which
 * propagates in TEME and turns the result Earth-fixed; its errors are passed on unchanged.
 */
#include "orbit/satellite_orbit.h"

namespace orbit {

tulma::Result<SatelliteOrbit, OrbitError> satelliteOrbit(const ElementSet& elements) {
    auto model = sgp4Model(elements);
    if (!model) return tulma::fail(model.error());
    return SatelliteOrbit{elements, *model};
}

tulma::Result<StateVector, OrbitError> earthFixedState(const SatelliteOrbit& orbit, UtcTime time) {
    // The offset is in minutes: 90 s after the epoch is 1.5, and times before it are negative.
    auto teme = sgp4State(orbit.model, (time - orbit.elements.epoch) / 60);
    if (!teme) return tulma::fail(teme.error());
    return earthFixedOfTeme(*teme, time);
}

tulma::Result<Geodetic, OrbitError> subSatellitePoint(const SatelliteOrbit& orbit, UtcTime time) {
    auto state = earthFixedState(orbit, time);
    if (!state) return tulma::fail(state.error());
    return geodeticOfEarthFixed(state->positionKm);
}

tulma::Result<PassDirection, OrbitError> passDirection(const SatelliteOrbit& orbit, UtcTime time) {
    auto state = earthFixedState(orbit, time);
    if (!state) return tulma::fail(state.error());
    // The latitude grows where the velocity has a part along the local north.
    const Geodetic here = geodeticOfEarthFixed(state->positionKm);
    // A step of 0.001 degrees, about 111 m, at the same height gives the direction of north. Only
    // the sign of the product matters, so its length is not normalised; zero counts as southbound.
    const Geodetic further{here.latitudeDeg + 1e-3, here.longitudeDeg, here.heightKm};
    const Vector3 north = earthFixedOfGeodetic(further) - state->positionKm;
    return dot(north, state->velocityKmPerS) > 0 ? PassDirection::Northbound
                                                 : PassDirection::Southbound;
}

const char* passDirectionName(PassDirection direction) {
    return direction == PassDirection::Northbound ? "northbound" : "southbound";
}

} // namespace orbit

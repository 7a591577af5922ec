#pragma once

#include "orbit/earth_frame.h"
#include "orbit/element_set.h"
#include "orbit/orbit_error.h"
#include "orbit/sgp4.h"
#include "orbit/vector3.h"
#include "result/result.h"

// One satellite's orbit as the rest of the toolkit asks for it: where it is over the Earth at a
// UTC time, and which way it is going.
namespace orbit {

struct SatelliteOrbit {
    ElementSet elements;
    Sgp4Model model;
};

tulma::Result<SatelliteOrbit, OrbitError> satelliteOrbit(const ElementSet& elements);

// The position (km) and velocity (km/s) in the Earth-fixed frame at the instant.
tulma::Result<StateVector, OrbitError> earthFixedState(const SatelliteOrbit& orbit, UtcTime time);

// The point of the WGS-84 ellipsoid under the satellite (along the normal through it), with the
// satellite's height above it.
tulma::Result<Geodetic, OrbitError> subSatellitePoint(const SatelliteOrbit& orbit, UtcTime time);

enum class PassDirection { Northbound, Southbound };

// Northbound when the satellite's geodetic latitude grows at the instant.
tulma::Result<PassDirection, OrbitError> passDirection(const SatelliteOrbit& orbit, UtcTime time);
const char* passDirectionName(PassDirection direction); // "northbound"

} // namespace orbit

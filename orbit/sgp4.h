#pragma once

#include "orbit/element_set.h"
#include "orbit/orbit_error.h"
#include "orbit/vector3.h"
#include "result/result.h"

// SGP4, the near-Earth propagator of the element sets, as Spacetrack Report No. 3 (Hoots and
// Roehrich, 1980) defines it with the corrections of its 2006 revision (Vallado, Crawford,
// Hujsak and Kelso, "Revisiting Spacetrack Report #3", AIAA 2006-6753): WGS-72 constants, the
// mean motion recovered from the Kozai form, the perigee-dependent density parameter, the
// simplified drag of perigees below 220 km, and Kepler's equation solved to 1e-12.
//
// Only the near-Earth theory is built: a set whose period is 225 minutes or more needs SDP4's
// lunar, solar and resonance terms and is refused. The NOAA satellites circle in about 100.
namespace orbit {

// WGS-72, as the element sets are fitted with (not WGS-84, which the ground is drawn on).
struct Wgs72 {
    static constexpr double kMu = 398600.8;       // km^3/s^2
    static constexpr double kRadiusKm = 6378.135; // equatorial
    static constexpr double kJ2 = 0.001082616;
    static constexpr double kJ3 = -0.00000253881;
    static constexpr double kJ4 = -0.00000165597;
};

inline constexpr double kDeepSpacePeriodMinutes = 225;

// What SGP4 works out once from a set: the recovered mean elements and the coefficients of its
// secular and periodic terms (angles in radians, lengths in earth radii, time in minutes).
struct Sgp4Model {
    double inclination = 0, rightAscension = 0, eccentricity = 0, argumentOfPerigee = 0;
    double meanAnomaly = 0, bstar = 0;
    double meanMotion = 0;       // recovered (Brouwer) mean motion, radians a minute
    double semiMajorAxis = 0;    // recovered, earth radii
    bool simplifiedDrag = false; // perigee below 220 km: the drag terms are cut at C1
    double cosI = 0, sinI = 0;
    double c1 = 0, c4 = 0, c5 = 0, d2 = 0, d3 = 0, d4 = 0;
    double meanAnomalyRate = 0, perigeeRate = 0, nodeRate = 0, nodeDragRate = 0;
    double perigeeDragCoefficient = 0, meanAnomalyDragCoefficient = 0;
    double eta = 0, initialDelta = 0, sinM0 = 0;
    double longPeriodL = 0, longPeriodAy = 0; // the J3 long-period coefficients
    double t2 = 0, t3 = 0, t4 = 0, t5 = 0;    // the mean longitude's drag polynomial
};

// The model of a set; fails for a deep-space period or elements SGP4 cannot start from.
tulma::Result<Sgp4Model, OrbitError> sgp4Model(const ElementSet& set);

// The position (km) and velocity (km/s) in TEME, the true equator and mean equinox of the
// instant, a number of minutes after the set's epoch (or before, when negative). Fails where the
// theory breaks down: an eccentricity out of [0, 1), or a radius under the Earth's.
tulma::Result<StateVector, OrbitError> sgp4State(const Sgp4Model& model, double minutesFromEpoch);

} // namespace orbit

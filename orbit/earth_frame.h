#pragma once

#include "orbit/utc_time.h"
#include "orbit/vector3.h"

// The Earth's frames: Greenwich sidereal time, SGP4's TEME frame turned into the Earth-fixed one,
// and WGS-84 geodetic latitude, longitude and height. Polar motion (under 15 m) is left out.
namespace orbit {

struct Wgs84 {
    static constexpr double kRadiusKm = 6378.137; // equatorial
    static constexpr double kFlattening = 1 / 298.257223563;
    static constexpr double kRotationRadPerS = 7.292115e-5; // the Earth's rate of rotation
};

// Greenwich mean sidereal time (radians in [0, 2 pi)), by the IAU 1982 expression of UT1 that
// the 2006 revision of SGP4 uses to leave TEME.
double greenwichSiderealTime(double julianDateUt1);

// TEME -> Earth-fixed (pseudo Earth-fixed, polar motion left out): the rotation by the sidereal
// time, and the velocity less the Earth's rotation under it.
StateVector earthFixedOfTeme(const StateVector& teme, UtcTime time);

struct Geodetic {
    double latitudeDeg = 0;  // geodetic, north positive
    double longitudeDeg = 0; // east positive, in (-180, 180]
    double heightKm = 0;     // above the WGS-84 ellipsoid
};

Geodetic geodeticOfEarthFixed(Vector3 positionKm);
Vector3 earthFixedOfGeodetic(const Geodetic& point);

} // namespace orbit

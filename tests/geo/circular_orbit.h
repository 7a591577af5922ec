#pragma once

#include "geo/ellipsoid.h"
#include "geo/pass_geolocation.h"

#include <cmath>
#include <numbers>

// A circular orbit at 850 km of the tests' own, the Earth turning under it: an ephemeris for
// checks of the grid, its inverse and the map that need no orbital elements. `phase` (radians
// along the orbit at 0 s) and `sidereal` (the Earth's turn at 0 s) choose where the pass is.
inline geo::SatelliteState circularOrbit(double seconds, double inclinationDegrees,
                                         double phase = 0.3, double sidereal = 1.1) {
    constexpr double kMu = 398600.4418;
    constexpr double kRadius = 6378.137 + 850.0;
    double rate = std::sqrt(kMu / (kRadius * kRadius * kRadius));
    double u = rate * seconds + phase;
    double i = inclinationDegrees * std::numbers::pi / 180.0;
    geo::Vec3 position{kRadius * std::cos(u), kRadius * std::sin(u) * std::cos(i),
                       kRadius * std::sin(u) * std::sin(i)};
    double speed = rate * kRadius;
    geo::Vec3 velocity{-speed * std::sin(u), speed * std::cos(u) * std::cos(i),
                       speed * std::cos(u) * std::sin(i)};
    return {position, velocity, sidereal + seconds * geo::kEarthRotationRadPerSecond};
}

#pragma once

#include "orbit/vector3.h"

#include <cmath>

// Three-dimensional vectors in kilometres (positions) or kilometres a second (velocities), in
// whichever frame their user says: the orbit's, with what the scan's geometry adds to them.
namespace geo {

using Vec3 = orbit::Vector3;
using orbit::cross;
using orbit::dot;
using orbit::norm;

inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 unit(Vec3 a) { return (1.0 / norm(a)) * a; }

// `v` turned by `angle` radians about the unit `axis`, counter-clockwise seen from its tip.
inline Vec3 rotated(Vec3 v, Vec3 axis, double angle) {
    double c = std::cos(angle);
    double s = std::sin(angle);
    return c * v + s * cross(axis, v) + ((1.0 - c) * dot(axis, v)) * axis;
}

// Inertial (true equator, mean equinox) to Earth-fixed: a turn about the pole by the Greenwich
// sidereal angle `theta` (radians).
inline Vec3 earthFixedOf(Vec3 inertial, double theta) {
    double c = std::cos(theta);
    double s = std::sin(theta);
    return {c * inertial.x + s * inertial.y, -s * inertial.x + c * inertial.y, inertial.z};
}

} // namespace geo

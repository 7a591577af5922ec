#pragma once

#include <cmath>

// Three-dimensional vectors in kilometres (positions) or kilometres a second (velocities), in
// whichever frame their user says.
namespace geo {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double k, Vec3 a) { return {k * a.x, k * a.y, k * a.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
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

#pragma once

#include "geo/vec3.h"
#include "orbit/earth_frame.h"

#include <optional>

// The WGS-84 ellipsoid: where a line of sight meets it, and the latitude and longitude of a
// point on it.
namespace geo {

inline constexpr double kEquatorialRadiusKm = orbit::Wgs84::kRadiusKm;
inline constexpr double kFlattening = orbit::Wgs84::kFlattening;
inline constexpr double kPolarRadiusKm = kEquatorialRadiusKm * (1.0 - kFlattening);
inline constexpr double kEccentricitySquared = kFlattening * (2.0 - kFlattening);
// The Earth's turn against the stars, radians a second.
inline constexpr double kEarthRotationRadPerSecond = orbit::Wgs84::kRotationRadPerS;

// Degrees; longitude east, from -180 to 180.
struct LatLon {
    double latitude = 0.0;
    double longitude = 0.0;
};

// The first point where the ray from `origin` along `direction` meets the ellipsoid (the
// ellipsoid's axis is the frame's z axis), or nothing when it passes by.
std::optional<Vec3> firstHit(Vec3 origin, Vec3 direction);

// Geodetic latitude and longitude of a point on the ellipsoid (Earth-fixed, km): in closed form,
// as the point is on the surface (orbit::geodeticOfEarthFixed finds it anywhere, by steps).
LatLon latLonOfSurfacePoint(Vec3 point);
// The point on the ellipsoid (Earth-fixed, km) at a geodetic latitude and longitude.
Vec3 surfacePointOf(LatLon where);

// The distance along the surface between two points, km, on a sphere of the mean radius: good
// to a few tenths of a per cent, which is all that comparing places needs.
double groundDistanceKm(LatLon a, LatLon b);

} // namespace geo

/*
 * Finds where a ray meets the Earth's ellipsoid, converts surface points to geodetic latitude and
 * longitude and back, and measures ground distance on a mean sphere.
 */
#include "geo/ellipsoid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geo {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

} // namespace

std::optional<Vec3> firstHit(Vec3 origin, Vec3 direction) {
    // Scaled so that the ellipsoid is the unit sphere.
    Vec3 o{origin.x / kEquatorialRadiusKm, origin.y / kEquatorialRadiusKm,
           origin.z / kPolarRadiusKm};
    Vec3 d{direction.x / kEquatorialRadiusKm, direction.y / kEquatorialRadiusKm,
           direction.z / kPolarRadiusKm};
    double a = dot(d, d);
    double b = dot(o, d);
    double c = dot(o, o) - 1.0;
    double discriminant = b * b - a * c;
    if (discriminant < 0.0) return std::nullopt;
    double t = (-b - std::sqrt(discriminant)) / a;
    // The smaller root is the near side. It is negative when the ellipsoid lies behind the origin
    // or the origin is inside it, and both give nothing.
    if (t < 0.0) return std::nullopt;
    // Scaling the axes leaves t unchanged, so it fits the unscaled ray, and direction need not
    // have unit length.
    return origin + t * direction;
}

LatLon latLonOfSurfacePoint(Vec3 point) {
    double across = std::hypot(point.x, point.y);
    double latitude = std::atan2(point.z, (1.0 - kEccentricitySquared) * across);
    return {latitude / kDegree, std::atan2(point.y, point.x) / kDegree};
}

Vec3 surfacePointOf(LatLon where) {
    return orbit::earthFixedOfGeodetic({where.latitude, where.longitude, 0.0});
}

double groundDistanceKm(LatLon a, LatLon b) {
    constexpr double kMeanRadiusKm = 6371.0088;
    double lat1 = a.latitude * kDegree;
    double lat2 = b.latitude * kDegree;
    double dLat = lat2 - lat1;
    // Needs no wrapping at the date line: 179 to -179 gives -358 degrees, whose squared half sine
    // equals that of 2.
    double dLon = (b.longitude - a.longitude) * kDegree;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(lat1) * std::cos(lat2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2.0 * kMeanRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

} // namespace geo

#include "orbit/earth_frame.h"

#include <cmath>
#include <numbers>

namespace orbit {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegPerRad = 180 / std::numbers::pi;
constexpr double kEccentricitySq = Wgs84::kFlattening * (2 - Wgs84::kFlattening);

} // namespace

namespace {

// The IAU 1982 GMST of UT1 Julian centuries from J2000: seconds of sidereal time, 1 s of time
// being 1/240 of a degree.
double siderealTimeOfCenturies(double centuries) {
    const double seconds = 67310.54841 + centuries * ((876600.0 * 3600 + 8640184.812866) +
                                                      centuries * (0.093104 - 6.2e-6 * centuries));
    double angle = std::fmod(seconds / 240 / kDegPerRad, kTwoPi);
    if (angle < 0) angle += kTwoPi;
    return angle;
}

// J2000 (2000-01-01T12:00) in POSIX seconds.
constexpr double kJ2000SecondsSince1970 = 946728000;

} // namespace

double greenwichSiderealTime(double julianDateUt1) {
    return siderealTimeOfCenturies((julianDateUt1 - kJulianDateOfJ2000) / 36525);
}

StateVector earthFixedOfTeme(const StateVector& teme, UtcTime time) {
    // From the seconds, not a Julian date: a double holds today's Julian date to 40 us only,
    // which would turn the frame by steps of 2 cm at a satellite.
    const double angle = siderealTimeOfCenturies((time.secondsSince1970 - kJ2000SecondsSince1970) /
                                                 (86400.0 * 36525));
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const Vector3& r = teme.positionKm;
    const Vector3& v = teme.velocityKmPerS;
    const Vector3 position{c * r.x + s * r.y, -s * r.x + c * r.y, r.z};
    const Vector3 turnedVelocity{c * v.x + s * v.y, -s * v.x + c * v.y, v.z};
    const double w = Wgs84::kRotationRadPerS;
    return StateVector{position, Vector3{turnedVelocity.x + w * position.y,
                                         turnedVelocity.y - w * position.x, turnedVelocity.z}};
}

Geodetic geodeticOfEarthFixed(Vector3 p) {
    const double a = Wgs84::kRadiusKm;
    const double horizontal = std::hypot(p.x, p.y);
    double latitude = std::atan2(p.z, horizontal * (1 - kEccentricitySq));
    for (int step = 0; step < 20; ++step) {
        const double sinLat = std::sin(latitude);
        const double primeVertical = a / std::sqrt(1 - kEccentricitySq * sinLat * sinLat);
        const double next = std::atan2(p.z + kEccentricitySq * primeVertical * sinLat, horizontal);
        const bool settled = std::fabs(next - latitude) < 1e-15;
        latitude = next;
        if (settled) break;
    }
    const double sinLat = std::sin(latitude);
    const double cosLat = std::cos(latitude);
    // Good at the poles too, where horizontal / cos(latitude) is not.
    const double height =
        horizontal * cosLat + p.z * sinLat - a * std::sqrt(1 - kEccentricitySq * sinLat * sinLat);
    double longitude = std::atan2(p.y, p.x) * kDegPerRad;
    if (longitude <= -180) longitude += 360;
    return Geodetic{latitude * kDegPerRad, longitude, height};
}

Vector3 earthFixedOfGeodetic(const Geodetic& point) {
    const double latitude = point.latitudeDeg / kDegPerRad;
    const double longitude = point.longitudeDeg / kDegPerRad;
    const double sinLat = std::sin(latitude);
    const double cosLat = std::cos(latitude);
    const double primeVertical =
        Wgs84::kRadiusKm / std::sqrt(1 - kEccentricitySq * sinLat * sinLat);
    const double horizontal = (primeVertical + point.heightKm) * cosLat;
    return Vector3{horizontal * std::cos(longitude), horizontal * std::sin(longitude),
                   (primeVertical * (1 - kEccentricitySq) + point.heightKm) * sinLat};
}

} // namespace orbit

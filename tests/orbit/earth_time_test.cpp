// UTC, calendar and Julian dates, sidereal time, the TEME -> Earth-fixed turn and WGS-84
// geodetic coordinates, against published figures and physical checks.
#include "orbit/earth_frame.h"
#include "orbit/element_file.h"
#include "orbit/satellite_orbit.h"
#include "orbit/utc_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace {

constexpr double kDeg = std::numbers::pi / 180;

TEST(UtcTime, JulianDatesOfKnownInstants) {
    struct Case {
        orbit::CivilTime civil;
        double julianDate;
    };
    const Case cases[] = {
        {{2000, 1, 1, 12, 0, 0}, 2451545.0},  // J2000
        {{1970, 1, 1, 0, 0, 0}, 2440587.5},   // the POSIX epoch
        {{1858, 11, 17, 0, 0, 0}, 2400000.5}, // the modified Julian date's zero
        {{1992, 8, 20, 12, 14, 0}, 2448855.009722222},
        {{2024, 2, 29, 18, 0, 0}, 2460370.25}, // a leap day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.civil.year);
        EXPECT_NEAR(orbit::julianDate(orbit::utcOfCivil(c.civil)), c.julianDate, 1e-9);
        EXPECT_EQ(orbit::civilOfUtc(orbit::utcOfCivil(c.civil)), c.civil);
    }
}

TEST(UtcTime, ValidDatesAndDaysOfTheYear) {
    EXPECT_TRUE(orbit::isValidCivilTime({2020, 2, 29, 23, 59, 59.5}));
    EXPECT_TRUE(orbit::isValidCivilTime({2000, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(orbit::isValidCivilTime({2100, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(orbit::isValidCivilTime({2021, 2, 29, 0, 0, 0}));
    EXPECT_FALSE(orbit::isValidCivilTime({2021, 4, 31, 0, 0, 0}));
    EXPECT_FALSE(orbit::isValidCivilTime({2021, 13, 1, 0, 0, 0}));
    EXPECT_FALSE(orbit::isValidCivilTime({2021, 3, 12, 24, 0, 0}));
    EXPECT_FALSE(orbit::isValidCivilTime({2021, 3, 12, 23, 60, 0}));
    // Day 1.5 is January 1 at noon; day 60 of a leap year is February 29.
    EXPECT_EQ(orbit::civilOfUtc(orbit::utcOfDayOfYear(2021, 1.5)),
              (orbit::CivilTime{2021, 1, 1, 12, 0, 0}));
    EXPECT_EQ(orbit::civilOfUtc(orbit::utcOfDayOfYear(2020, 60.25)),
              (orbit::CivilTime{2020, 2, 29, 6, 0, 0}));
    EXPECT_EQ(orbit::civilOfUtc(orbit::utcOfDayOfYear(2021, 60.25)),
              (orbit::CivilTime{2021, 3, 1, 6, 0, 0}));
}

TEST(UtcTime, IsoTextAndItsReading) {
    const orbit::UtcTime start{1615563000}; // 2021-03-12T15:30:00Z
    EXPECT_EQ(orbit::isoText(start), "2021-03-12T15:30:00Z");
    EXPECT_EQ(orbit::isoText(start + 0.25, 2), "2021-03-12T15:30:00.25Z");
    EXPECT_EQ(orbit::isoText(start + 59.9996, 3), "2021-03-12T15:31:00.000Z");
    EXPECT_EQ(orbit::isoText(orbit::UtcTime{-1}), "1969-12-31T23:59:59Z");

    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"2021-03-12T15:30:00Z", 1615563000},
        {"2021-03-12t15:30:00z", 1615563000},
        {"2021-03-12 15:30:00.25Z", 1615563000.25},
        {"2021-03-12T15:30:00,5Z", 1615563000.5},
        {"2021-03-12T15:30Z", 1615563000},
        {"2021-03-12T15:30:00", 1615563000},
        {"2021-03-12T17:30:00+02:00", 1615563000},
        {"2021-03-12T10:30:00-0500", 1615563000},
        {"2021-03-12T21:00:00+05:30", 1615563000},
        {"2021-03-12T16:30:00+01", 1615563000},
        {"2021-13-12T15:30:00Z", std::nullopt},
        {"2021-02-29T15:30:00Z", std::nullopt},
        {"2021-03-12T24:00:00Z", std::nullopt},
        {"2021-03-12T15:30:00+15:00", std::nullopt},
        {"2021-03-12T15:30:00Zjunk", std::nullopt},
        {"2021-03-12T15:30:00.Z", std::nullopt},
        {"2021-03-12", std::nullopt},
        {"20210312T153000Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = orbit::parseIsoTime(c.text);
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (parsed) {
            EXPECT_NEAR(parsed->secondsSince1970, *c.seconds, 1e-6);
        }
    }
}

TEST(EarthFrame, SiderealTimeOfPublishedExamples) {
    // Vallado, Fundamentals of Astrodynamics and Applications, example 3-5: 1992 August 20,
    // 12:14 UT1 has a GMST of 152.578787810 degrees.
    EXPECT_NEAR(orbit::greenwichSiderealTime(2448855.009722222) / kDeg, 152.578787810, 1e-6);
    // At J2000 the IAU 1982 expression gives 18h 41m 50.54841s.
    EXPECT_NEAR(orbit::greenwichSiderealTime(2451545.0) / kDeg,
                (18 + 41 / 60.0 + 50.54841 / 3600) * 15, 1e-9);
    // A sidereal day (86164.0905 s) later the angle is back where it was.
    const double jd = 2460000.3;
    EXPECT_NEAR(orbit::greenwichSiderealTime(jd + 86164.0905 / 86400),
                orbit::greenwichSiderealTime(jd), 1e-7);
}

TEST(EarthFrame, TemeTurnsWithTheSiderealAngleAndLosesTheEarthsRotation) {
    const orbit::UtcTime time = orbit::utcOfCivil({1992, 8, 20, 12, 14, 0});
    const double angle = 152.578787810 * kDeg;
    // A point fixed to the Earth: on the Greenwich meridian at the equator, in TEME at the
    // angle of sidereal time, moving with the Earth's rotation.
    const double r = 7000;
    const double w = orbit::Wgs84::kRotationRadPerS;
    const orbit::StateVector teme{{r * std::cos(angle), r * std::sin(angle), 1000},
                                  {-w * r * std::sin(angle), w * r * std::cos(angle), 0}};
    const orbit::StateVector fixed = orbit::earthFixedOfTeme(teme, time);
    EXPECT_NEAR(fixed.positionKm.x, r, 1e-5);
    EXPECT_NEAR(fixed.positionKm.y, 0, 1e-5);
    EXPECT_NEAR(fixed.positionKm.z, 1000, 1e-12);
    EXPECT_NEAR(orbit::norm(fixed.velocityKmPerS), 0, 1e-9);
}

TEST(EarthFrame, Wgs84GeodeticCoordinates) {
    // The ellipsoid's own figures: the equator at 6378.137 km, the poles at 6356.7523142 km.
    const orbit::Vector3 equator = orbit::earthFixedOfGeodetic({0, 0, 0});
    EXPECT_NEAR(equator.x, 6378.137, 1e-9);
    const orbit::Vector3 pole = orbit::earthFixedOfGeodetic({90, 0, 0});
    EXPECT_NEAR(pole.z, 6356.7523142, 1e-6);
    EXPECT_NEAR(std::hypot(pole.x, pole.y), 0, 1e-9);
    // Vallado's example 3-3: (6524.834, 6862.875, 6448.296) km lies at 34.352496 N, 46.4464 E,
    // 5085.22 km above the ellipsoid.
    const orbit::Geodetic high = orbit::geodeticOfEarthFixed({6524.834, 6862.875, 6448.296});
    EXPECT_NEAR(high.latitudeDeg, 34.352496, 1e-6);
    EXPECT_NEAR(high.longitudeDeg, 46.4464, 1e-4);
    EXPECT_NEAR(high.heightKm, 5085.22, 0.01);
    // There and back over the globe, at the ground and at a NOAA satellite's height.
    for (double latitude = -90; latitude <= 90; latitude += 7.5) {
        for (double longitude = -175; longitude <= 180; longitude += 25) {
            for (double height : {0.0, 850.0}) {
                SCOPED_TRACE(std::to_string(latitude) + " " + std::to_string(longitude));
                const orbit::Geodetic back = orbit::geodeticOfEarthFixed(
                    orbit::earthFixedOfGeodetic({latitude, longitude, height}));
                EXPECT_NEAR(back.latitudeDeg, latitude, 1e-9);
                if (std::fabs(latitude) < 90) {
                    EXPECT_NEAR(back.longitudeDeg, longitude, 1e-9);
                }
                EXPECT_NEAR(back.heightKm, height, 1e-8);
            }
        }
    }
}

TEST(EarthFrame, EarthFixedVelocityIsTheRateOfTheEarthFixedPosition) {
    // The velocity less the Earth's rotation (about 0.5 km/s at a NOAA satellite's radius) is
    // what a central difference of the Earth-fixed positions half a second apart shows. SGP4's
    // velocity is an expression of its own, not the exact rate of its position: the two part by
    // up to 2 cm/s in TEME already (python3-sgp4's states do the same), so 10 cm/s is allowed.
    const auto sets = orbit::parseElementSets(
        "1 33591U 09005A   23100.25000000 -.00000012  00000-0 -12000-4 0  9990\n"
        "2 33591  99.1900  10.0000 0013900 300.0000  60.0000 14.12000000750004\n");
    ASSERT_TRUE(sets.has_value()) << sets.error().message;
    const auto satellite = orbit::satelliteOrbit(sets->front());
    ASSERT_TRUE(satellite.has_value());
    for (double minutes = 0; minutes < 200; minutes += 13) {
        SCOPED_TRACE(minutes);
        const orbit::UtcTime time = sets->front().epoch + minutes * 60;
        const auto now = orbit::earthFixedState(*satellite, time);
        const auto before = orbit::earthFixedState(*satellite, time + -0.25);
        const auto after = orbit::earthFixedState(*satellite, time + 0.25);
        ASSERT_TRUE(now && before && after);
        const orbit::Vector3 rate = 2.0 * (after->positionKm - before->positionKm);
        EXPECT_LT(orbit::norm(rate - now->velocityKmPerS), 1e-4);
    }
}

} // namespace

#pragma once

#include <optional>
#include <string>
#include <string_view>

// Instants in UTC as POSIX time does (every day 86400 seconds, leap seconds not counted), and
// the calendar and Julian dates they are written in. UT1 is taken as UTC: the difference, under
// 0.9 s, moves the Earth under the orbit by at most 0.4 km, a tenth of an APT word.
namespace orbit {

struct UtcTime {
    double secondsSince1970 = 0; // 1970-01-01T00:00:00Z

    friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
};

inline UtcTime operator+(UtcTime time, double seconds) {
    return UtcTime{time.secondsSince1970 + seconds};
}
inline double operator-(UtcTime later, UtcTime earlier) {
    return later.secondsSince1970 - earlier.secondsSince1970;
}

// A date and time of the Gregorian calendar.
struct CivilTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    double second = 0; // 0 <= second < 60 (a leap second's 60 is read as the next minute's 0)

    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// Whether the fields name a real date and time (the day exists in its month and year).
bool isValidCivilTime(const CivilTime& civil);
UtcTime utcOfCivil(const CivilTime& civil);
CivilTime civilOfUtc(UtcTime time);

// The instant of a year's day of year, 1.0 being January 1 at 0 h (the element sets' epochs).
UtcTime utcOfDayOfYear(int year, double dayOfYear);

// "2021-03-12T15:30:00Z", with as many decimals of a second as asked for.
std::string isoText(UtcTime time, int secondDecimals = 0);

// An ISO 8601 time in UTC: "2021-03-12T15:30:00Z", "2021-03-12 15:30:00.25Z", "...+02:00",
// "...-0500", or without a zone (read as UTC). Nothing for anything else.
std::optional<UtcTime> parseIsoTime(std::string_view text);

// The Julian date of the instant (days since noon of 4713 BC, January 1, proleptic Julian).
// A double holds it to about 40 microseconds, which moves a satellite by under a third of a
// millimetre.
double julianDate(UtcTime time);
inline constexpr double kJulianDateOf1970 = 2440587.5;
inline constexpr double kJulianDateOfJ2000 = 2451545.0; // 2000-01-01T12:00 (TT; UT taken alike)

} // namespace orbit

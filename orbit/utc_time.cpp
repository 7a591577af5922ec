/*
 * Converts between seconds since 1970, calendar fields, day-of-year epochs, ISO 8601 text and
 * Julian dates. std::chrono does the calendar arithmetic, and the time of day is plain arithmetic
 * on days of 86400 seconds. isoText() goes through civilOfUtc(), while parseIsoTime() passes its
 * fields through isValidCivilTime() before utcOfCivil(), which checks nothing itself.
 */
#include "orbit/utc_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace orbit {

namespace {

constexpr double kSecondsPerDay = 86400;

// Month and day are cast without a check, so callers must pass real ones: parseIsoTime() validates
// first, and utcOfDayOfYear() asks for January 1.
std::chrono::sys_days daysOf(int year, int month, int day) {
    return std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{unsigned(month)} /
                                 std::chrono::day{unsigned(day)}};
}

// Digits from text[at], exactly count of them; nothing when any is not a digit.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // The length is checked before a character is read, so callers may ask for digits beyond the
    // end of a short text.
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

bool isValidCivilTime(const CivilTime& civil) {
    // Tested before the casts to unsigned, where a negative month or day would turn into a large
    // number.
    if (civil.month < 1 || civil.month > 12 || civil.day < 1 || civil.day > 31) return false;
    const auto date = std::chrono::year{civil.year} / std::chrono::month{unsigned(civil.month)} /
                      std::chrono::day{unsigned(civil.day)};
    // ok() refuses days such as February 30. Seconds from 60 up to 61 pass for leap seconds, and
    // utcOfCivil() carries them over: 23:59:60 becomes 00:00:00 of the next day.
    return date.ok() && civil.hour >= 0 && civil.hour < 24 && civil.minute >= 0 &&
           civil.minute < 60 && civil.second >= 0 && civil.second < 61;
}

UtcTime utcOfCivil(const CivilTime& civil) {
    const auto days = daysOf(civil.year, civil.month, civil.day).time_since_epoch().count();
    return UtcTime{double(days) * kSecondsPerDay + civil.hour * 3600.0 + civil.minute * 60.0 +
                   civil.second};
}

CivilTime civilOfUtc(UtcTime time) {
    // Rounding down, not toward zero, keeps the second of the day positive before 1970: -1 gives
    // day -1 and second 86399, which is 1969-12-31T23:59:59.
    const double dayNumber = std::floor(time.secondsSince1970 / kSecondsPerDay);
    double secondOfDay = time.secondsSince1970 - dayNumber * kSecondsPerDay;
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{static_cast<long>(dayNumber)}}};
    CivilTime civil;
    civil.year = int(date.year());
    civil.month = int(unsigned(date.month()));
    civil.day = int(unsigned(date.day()));
    civil.hour = static_cast<int>(secondOfDay / 3600);
    secondOfDay -= civil.hour * 3600.0;
    civil.minute = static_cast<int>(secondOfDay / 60);
    civil.second = secondOfDay - civil.minute * 60.0;
    return civil;
}

UtcTime utcOfDayOfYear(int year, double dayOfYear) {
    const auto january1 = daysOf(year, 1, 1).time_since_epoch().count();
    // One is subtracted because January 1 is day 1, not day 0: day 71.5 of 2021 is March 12 at
    // 12:00.
    return UtcTime{(double(january1) + dayOfYear - 1) * kSecondsPerDay};
}

std::string isoText(UtcTime time, int secondDecimals) {
    // Rounded first, so that 59.9996 s shows as the next minute and not as "60.000".
    const double scale = std::pow(10.0, secondDecimals);
    const double rounded = std::round(time.secondsSince1970 * scale) / scale;
    const CivilTime civil = civilOfUtc(UtcTime{rounded});
    // Most decimal fractions are inexact in a double, so the remainder left by civilOfUtc() is
    // rounded once more.
    const double second = std::round(civil.second * scale) / scale;
    char text[64];
    if (secondDecimals <= 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", civil.year, civil.month,
                      civil.day, civil.hour, civil.minute, static_cast<int>(second));
    } else {
        // The width counts two digits, the point and the decimals, so 5.25 with three decimals
        // prints as 05.250.
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%0*.*fZ", civil.year,
                      civil.month, civil.day, civil.hour, civil.minute, secondDecimals + 3,
                      secondDecimals, second);
    }
    return text;
}

std::optional<UtcTime> parseIsoTime(std::string_view text) {
    // YYYY-MM-DD[T ]HH:MM[:SS[.fff]][Z|+HH[:MM]|-HH[:MM]]
    const auto year = digitsAt(text, 0, 4);
    const auto month = digitsAt(text, 5, 2);
    const auto day = digitsAt(text, 8, 2);
    // Sixteen characters are the shortest form, YYYY-MM-DDTHH:MM. The size test comes before the
    // separators are read, so every index here is in range.
    if (!year || !month || !day || text.size() < 16 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':') {
        return std::nullopt;
    }
    const auto hour = digitsAt(text, 11, 2);
    const auto minute = digitsAt(text, 14, 2);
    if (!hour || !minute) return std::nullopt;
    std::size_t at = 16;
    double second = 0;
    if (at < text.size() && text[at] == ':') {
        const auto whole = digitsAt(text, at + 1, 2);
        if (!whole) return std::nullopt;
        second = *whole;
        at += 3;
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            // Each digit is worth a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
            double place = 0.1;
            const std::size_t first = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                second += (text[at] - '0') * place;
                place /= 10;
                ++at;
            }
            // A point or comma with no digit after it is refused.
            if (at == first) return std::nullopt;
        }
    }
    double offsetSeconds = 0;
    if (at < text.size()) {
        const char zone = text[at];
        if ((zone == 'Z' || zone == 'z') && at + 1 == text.size()) {
            at = text.size();
        } else if (zone == '+' || zone == '-') {
            const auto offsetHours = digitsAt(text, at + 1, 2);
            if (!offsetHours) return std::nullopt;
            std::size_t next = at + 3;
            // The colon is optional, so "+05:30" and "+0530" give the same offset.
            if (next < text.size() && text[next] == ':') ++next;
            int offsetMinutes = 0;
            if (next < text.size()) {
                const auto minutes = digitsAt(text, next, 2);
                if (!minutes || next + 2 != text.size()) return std::nullopt;
                offsetMinutes = *minutes;
            } else if (next != text.size()) {
                return std::nullopt;
            }
            if (*offsetHours > 14 || offsetMinutes > 59) return std::nullopt;
            offsetSeconds = (zone == '+' ? 1 : -1) * (*offsetHours * 3600.0 + offsetMinutes * 60.0);
        } else {
            return std::nullopt;
        }
    }
    const CivilTime civil{*year, *month, *day, *hour, *minute, second};
    // The digits have only been read as numbers so far; a month of 13 or an hour of 24 is refused
    // here.
    if (!isValidCivilTime(civil)) return std::nullopt;
    // A zone ahead of UTC shows a later clock, so its offset is taken away: 15:30+02:00 is 13:30
    // UTC.
    return utcOfCivil(civil) + -offsetSeconds;
}

double julianDate(UtcTime time) {
    return kJulianDateOf1970 + time.secondsSince1970 / kSecondsPerDay;
}

} // namespace orbit

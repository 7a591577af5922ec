#include "products/visible_figures.h"

#include <cstdio>

namespace products {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

constexpr Date on(int y, unsigned m, unsigned d) { return Date{year{y}, month{m}, day{d}}; }

// The guide's pre-launch figures, in force from the launch: NOAA-15 launched 1998-05-13, NOAA-18
// 2005-05-20, NOAA-19 2009-02-06.
constexpr Provenance kPreLaunch15{Source::Guide,
                                  "KLM User's Guide, Appendix D.1 (NOAA-15 pre-launch)"};
constexpr Provenance kPreLaunch18{Source::Guide,
                                  "KLM User's Guide, Appendix D.4 (NOAA-18 pre-launch)"};
constexpr Provenance kPreLaunch19{Source::Guide,
                                  "KLM User's Guide, Appendix D, NOAA-19 (N Prime, pre-launch)"};
// NOAA/NESDIS notices of the monthly visible calibration update, each under the day it was put in
// force (the notice's "initial implementation" or "initial impact").
constexpr Provenance kNotice{Source::Notice,
                             "NOAA/NESDIS notice of the visible calibration update"};

using S = Satellite;
using C = Sensor;

// slope and intercept below the knee, above it, and the knee, in ten-bit counts.
constexpr VisibleFigures kTable[] = {
    {S::Noaa15, C::Ch1, on(1998, 5, 13), {0.0568, -2.1874, 0.1633, -54.9928, 496}, kPreLaunch15},
    {S::Noaa15, C::Ch2, on(1998, 5, 13), {0.0596, -2.4096, 0.1629, -55.2436, 511}, kPreLaunch15},
    {S::Noaa15, C::Ch3A, on(1998, 5, 13), {0.0275, -1.0684, 0.1846, -78.1691, 491}, kPreLaunch15},

    {S::Noaa18, C::Ch3A, on(2005, 5, 20), {0.02618, -0.982, 0.18492, -80.88, 500.56}, kPreLaunch18},
    // Notice of 5 April 2006, in force from 11 April.
    {S::Noaa18, C::Ch1, on(2006, 4, 11), {0.05150, -2.031, 0.1535, -52.81, 501.00}, kNotice},
    {S::Noaa18, C::Ch2, on(2006, 4, 11), {0.05768, -2.272, 0.1731, -60.30, 500.00}, kNotice},
    {S::Noaa18, C::Ch1, on(2009, 4, 14), {0.05357, -2.112, 0.1597, -54.93, 501.54}, kNotice},
    {S::Noaa18, C::Ch2, on(2009, 4, 14), {0.06128, -2.414, 0.1839, -64.06, 500.40}, kNotice},
    {S::Noaa18, C::Ch1, on(2010, 4, 13), {0.05424, -2.138, 0.1617, -55.61, 501.54}, kNotice},
    {S::Noaa18, C::Ch2, on(2010, 4, 13), {0.06236, -2.457, 0.1871, -65.20, 500.40}, kNotice},
    {S::Noaa18, C::Ch1, on(2012, 1, 10), {0.05551, -2.188, 0.1655, -56.91, 501.54}, kNotice},
    {S::Noaa18, C::Ch2, on(2012, 1, 10), {0.06378, -2.513, 0.1914, -66.68, 500.40}, kNotice},
    {S::Noaa18, C::Ch1, on(2018, 2, 13), {0.06082, -2.398, 0.1813, -62.36, 501.54}, kNotice},
    {S::Noaa18, C::Ch2, on(2018, 2, 13), {0.07158, -2.820, 0.2148, -74.83, 500.40}, kNotice},
    {S::Noaa18, C::Ch1, on(2018, 12, 11), {0.06158, -2.428, 0.1836, -63.14, 501.54}, kNotice},
    {S::Noaa18, C::Ch2, on(2018, 12, 11), {0.07267, -2.863, 0.2181, -75.98, 500.40}, kNotice},
    {S::Noaa18, C::Ch1, on(2019, 11, 12), {0.06245, -2.462, 0.1862, -64.04, 501.54}, kNotice},
    {S::Noaa18, C::Ch2, on(2019, 11, 12), {0.07394, -2.913, 0.2218, -77.30, 500.40}, kNotice},
    {S::Noaa18, C::Ch1, on(2022, 7, 12), {0.06153, -2.426, 0.1834, -63.09, 501.54}, kNotice},
    {S::Noaa18, C::Ch2, on(2022, 7, 12), {0.07531, -2.967, 0.2260, -78.73, 500.40}, kNotice},

    {S::Noaa19,
     C::Ch3A,
     on(2009, 2, 6),
     {0.027174, -1.0881, 0.18798, -81.491, 496.11},
     kPreLaunch19},
    // The first update of NOAA-19, issued 20 April 2009 for 21 April.
    {S::Noaa19, C::Ch1, on(2009, 4, 21), {0.05051, -1.9635, 0.1490, -51.2197, 496.43}, kNotice},
    {S::Noaa19, C::Ch2, on(2009, 4, 21), {0.05346, -2.0731, 0.15922, -54.969, 500.37}, kNotice},
    {S::Noaa19, C::Ch1, on(2010, 4, 13), {0.05044, -1.961, 0.1488, -51.15, 496.43}, kNotice},
    {S::Noaa19, C::Ch2, on(2010, 4, 13), {0.05166, -2.003, 0.15387, -53.12, 500.37}, kNotice},
    {S::Noaa19, C::Ch1, on(2012, 1, 10), {0.05139, -1.998, 0.1516, -52.11, 496.43}, kNotice},
    {S::Noaa19, C::Ch2, on(2012, 1, 10), {0.05766, -2.236, 0.1717, -59.29, 500.37}, kNotice},
    {S::Noaa19, C::Ch1, on(2018, 2, 13), {0.05397, -2.098, 0.1592, -54.72, 496.43}, kNotice},
    {S::Noaa19, C::Ch2, on(2018, 2, 13), {0.06279, -2.435, 0.1870, -64.57, 500.37}, kNotice},
    {S::Noaa19, C::Ch1, on(2018, 12, 11), {0.05448, -2.118, 0.1607, -55.25, 496.43}, kNotice},
    {S::Noaa19, C::Ch2, on(2018, 12, 11), {0.06379, -2.474, 0.1900, -65.60, 500.37}, kNotice},
    {S::Noaa19, C::Ch1, on(2022, 7, 12), {0.05615, -2.182, 0.1656, -56.93, 496.43}, kNotice},
    {S::Noaa19, C::Ch2, on(2022, 7, 12), {0.06756, -2.620, 0.2012, -69.47, 500.37}, kNotice},
};

std::string channelOf(const VisibleFigures& figures) {
    return "channel " + std::string(sensorName(figures.sensor)) + " of " +
           satelliteName(figures.satellite);
}

} // namespace

std::span<const VisibleFigures> visibleFiguresTable() { return kTable; }

VisibleChoice chooseVisibleFigures(Satellite satellite, Sensor sensor,
                                   std::optional<Date> passDate) {
    VisibleChoice choice;
    choice.passDate = passDate;
    for (const VisibleFigures& row : kTable) {
        if (row.satellite != satellite || row.sensor != sensor) continue;
        if (choice.figures == nullptr) {
            // The earliest, until a later one fits better.
            choice.figures = &row;
            choice.reason = !passDate               ? VisibleChoiceReason::Newest
                            : row.from <= *passDate ? VisibleChoiceReason::InForce
                                                    : VisibleChoiceReason::BeforeFirst;
        } else if (!passDate || row.from <= *passDate) {
            choice.figures = &row;
        }
    }
    return choice;
}

std::string describeVisibleChoice(const VisibleChoice& choice) {
    if (choice.figures == nullptr) return "calibration: no visible figures at hand";
    const VisibleFigures& f = *choice.figures;
    std::string text = "calibration: " + channelOf(f) + " from the " + f.source.where;
    text += f.source.source == Source::Notice ? " in force from " : " (from the launch, ";
    text += dateText(f.from) + (f.source.source == Source::Notice ? ", " : "), ");
    switch (choice.reason) {
    case VisibleChoiceReason::InForce:
        text += "the set in force on " + dateText(*choice.passDate);
        break;
    case VisibleChoiceReason::Newest:
        text += "the newest at hand (no date of the pass given)";
        break;
    case VisibleChoiceReason::BeforeFirst:
        text +=
            "the earliest at hand, though the pass of " + dateText(*choice.passDate) + " is older";
        break;
    }
    return text;
}

std::string dateText(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::optional<Date> dateOfText(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int fields[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (std::size_t i = starts[f]; i < starts[f] + lengths[f]; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            fields[f] = fields[f] * 10 + (text[i] - '0');
        }
    }
    Date date = on(fields[0], static_cast<unsigned>(fields[1]), static_cast<unsigned>(fields[2]));
    if (!date.ok()) return std::nullopt;
    return date;
}

} // namespace products

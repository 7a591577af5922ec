#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "products/calibration_figures.h"
#include "products/satellite.h"

// The slopes and intercepts of the visible bands (1, 2 and 3A), dated: NOAA/NESDIS publishes new
// ones as an instrument ages, and a pass is calibrated with the set in force on its day. A new
// notice is one more row of the table.
namespace products {

using Date = std::chrono::year_month_day;

struct VisibleFigures {
    Satellite satellite;
    Sensor sensor;
    Date from; // the day they came into force; the launch for the figures measured before it
    VisibleBand band;
    Provenance source;
};

// Every row, each satellite's and sensor's in the order of their dates.
std::span<const VisibleFigures> visibleFiguresTable();

enum class VisibleChoiceReason {
    InForce,     // the newest set from before the pass's date
    Newest,      // no date given: the newest set
    BeforeFirst, // the pass is older than every set at hand: the earliest serves
};

struct VisibleChoice {
    const VisibleFigures* figures = nullptr;
    VisibleChoiceReason reason = VisibleChoiceReason::Newest;
    std::optional<Date> passDate;
};

// The set for a visible sensor (1, 2 or 3A) of `satellite` on `passDate`.
VisibleChoice chooseVisibleFigures(Satellite satellite, Sensor sensor,
                                   std::optional<Date> passDate);

// "calibration: channel 2 of NOAA-19 from the NOAA/NESDIS notice in force from 2022-07-12, the
// newest at hand (no date of the pass given)"
std::string describeVisibleChoice(const VisibleChoice& choice);

// "2019-11-12"
std::string dateText(const Date& date);
// A date written YYYY-MM-DD, a day of the calendar; nothing for anything else.
[[nodiscard]] std::optional<Date> dateOfText(std::string_view text);

} // namespace products

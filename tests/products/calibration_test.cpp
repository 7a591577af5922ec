// The calibration against figures worked by hand from the tables it takes its coefficients
// from, and each conversion against its inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "products/calibration_figures.h"
#include "products/planck.h"
#include "products/thermal_calibration.h"
#include "products/visible_calibration.h"
#include "products/visible_figures.h"

namespace {

using products::Satellite;
using products::Sensor;

TEST(Prt, CountToKelvinAndBack) {
    const products::PrtConversion& prt1 = products::figuresOf(Satellite::Noaa18).prt[0];
    // NOAA-18's PRT 1 (Table D.4-3): 276.601 + 0.05090 x 263 + 1.657e-6 x 263^2
    // = 276.601 + 13.3867 + 0.11461 = 290.1023 K.
    EXPECT_NEAR(products::prtTemperature(prt1, 263.0), 290.1023, 1e-4);
    for (double kelvin : {280.0, 290.1023, 300.0})
        EXPECT_NEAR(products::prtTemperature(prt1, products::prtCount(prt1, kelvin)), kelvin, 1e-9);
    // Equal weights: the black body is the mean of the four, each read through its own row:
    // PRT 2 at 263 is 276.683 + 13.41563 + 0.102508, PRT 3 at 300 is 276.565 + 15.351 + 0.11817,
    // PRT 4 at 300 is 276.615 + 15.309 + 0.13356.
    EXPECT_NEAR(products::blackbodyTemperature(products::figuresOf(Satellite::Noaa18),
                                               {263.0, 263.0, 300.0, 300.0}),
                (290.1023 + 290.201138 + 292.03417 + 292.05756) / 4, 1e-4);
}

TEST(Prt, FirstThermometerOfEverySatellite) {
    // d0 + d1 x 263 + d2 x 263^2 for PRT 1 of each satellite's table.
    struct Case {
        Satellite satellite;
        double kelvin;
    };
    const Case cases[] = {
        {Satellite::Noaa15, 276.60157 + 13.424835 + 0.0942963}, // 0.051045, 1.36328e-6
        {Satellite::Noaa18, 276.601 + 13.3867 + 0.1146130},     // 0.05090, 1.657e-6
        {Satellite::Noaa19, 276.6067 + 13.442193 + 0.0972377},  // 0.051111, 1.405783e-6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(products::satelliteName(c.satellite));
        EXPECT_NEAR(products::prtTemperature(products::figuresOf(c.satellite).prt[0], 263.0),
                    c.kelvin, 1e-4);
    }
}

TEST(Planck, RadianceToBrightnessTemperatureAndBack) {
    // 1000 cm-1 at 300 K: c2 v / T = 1.4387752 x 1000 / 300 = 4.79592, e^4.79592 - 1 = 120.016,
    // c1 v^3 = 1.1910427e-5 x 1e9 = 11910.43, so 11910.43 / 120.016 = 99.241 mW/(m2 sr cm-1).
    EXPECT_NEAR(products::planckRadiance(1000.0, 300.0), 99.241, 1e-3);
    EXPECT_NEAR(products::brightnessTemperature(1000.0, 99.241), 300.0, 1e-3);
    EXPECT_TRUE(std::isnan(products::brightnessTemperature(1000.0, 0.0)));
    EXPECT_TRUE(std::isnan(products::brightnessTemperature(1000.0, -2.0)));
    // A band correction T* = 0.5 + 0.998 T moves the radiance to that of T*.
    products::ThermalBand band{1000.0, 0.5, 0.998, {}, 0.0, {}, {}};
    EXPECT_NEAR(products::bandRadiance(band, 300.0),
                products::planckRadiance(1000.0, 0.5 + 0.998 * 300.0), 1e-9);
    EXPECT_NEAR(products::bandTemperature(band, products::bandRadiance(band, 250.0)), 250.0, 1e-9);
}

TEST(ThermalCalibration, CountLineAndItsCorrection) {
    // NOAA-18 channel 4 (Table D.4-2): NS = -5.53, b0 = 5.82, b1 = -0.11069, b2 = 0.00052337. With
    // the black body's radiance at 100, a count halfway between space and black body gives the
    // linear estimate (-5.53 + 100) / 2 = 47.235, corrected by 5.82 - 0.11069 x 47.235
    // + 0.00052337 x 47.235^2 = 1.7593 to 48.9943.
    products::ThermalBand band = products::figuresOf(Satellite::Noaa18).ch4;
    products::ThermalCalibration calibration =
        products::calibrateThermal(band, 290.0, 992.0, 400.0);
    calibration.blackbodyRadiance = 100.0;
    EXPECT_NEAR(products::sceneRadiance(calibration, 696.0), 48.9943, 1e-4);
    // At the space count the line gives NS itself, then corrected: -5.53 + 5.82 + 0.61212 +
    // 0.01600.
    EXPECT_NEAR(products::sceneRadiance(calibration, 992.0), 0.9181, 1e-4);
    // The scene count of a temperature is the inverse, for every satellite's band.
    for (Satellite satellite : {Satellite::Noaa15, Satellite::Noaa18, Satellite::Noaa19}) {
        for (Sensor sensor : {Sensor::Ch3B, Sensor::Ch4, Sensor::Ch5}) {
            products::ThermalCalibration c = products::calibrateThermal(
                products::thermalBand(products::figuresOf(satellite), sensor), 288.0, 990.0, 420.0);
            for (double kelvin : {220.0, 260.0, 288.0, 320.0}) {
                EXPECT_NEAR(products::sceneTemperature(c, products::sceneCount(c, kelvin)), kelvin,
                            1e-6);
            }
            // The back scan reads the black body, but for the small correction of the line.
            EXPECT_NEAR(products::sceneTemperature(c, 420.0), 288.0, 0.2);
        }
    }
}

TEST(VisibleCalibration, AlbedoOnBothGains) {
    // NOAA-19 channel 1 (first update, 21 April 2009): 0.05051 x 400 - 1.9635 = 18.2405 % below
    // the knee at 496.43, 0.1490 x 600 - 51.2197 = 38.1803 % above it.
    auto choice = products::chooseVisibleFigures(Satellite::Noaa19, Sensor::Ch1,
                                                 products::dateOfText("2009-05-01"));
    ASSERT_NE(choice.figures, nullptr);
    EXPECT_NEAR(products::albedoPercent(choice.figures->band, 400.0), 18.2405, 1e-4);
    EXPECT_NEAR(products::albedoPercent(choice.figures->band, 600.0), 38.1803, 1e-4);
    // NOAA-15's pre-launch channel 2: 0.0596 x 300 - 2.4096 = 15.4704 %, and above 511
    // 0.1629 x 700 - 55.2436 = 58.7864 %.
    const products::VisibleBand& n15 =
        products::chooseVisibleFigures(Satellite::Noaa15, Sensor::Ch2, {}).figures->band;
    EXPECT_NEAR(products::albedoPercent(n15, 300.0), 15.4704, 1e-4);
    EXPECT_NEAR(products::albedoPercent(n15, 700.0), 58.7864, 1e-4);
}

TEST(VisibleFigures, TheSetInForceOnThePassesDay) {
    struct Case {
        Satellite satellite;
        Sensor sensor;
        const char* date; // "" for none
        double lowSlope;  // of the set that should serve
        products::VisibleChoiceReason reason;
    };
    using R = products::VisibleChoiceReason;
    const Case cases[] = {
        // NOAA-18's channel 1 through its notices: 2006, February 2018, November 2019.
        {Satellite::Noaa18, Sensor::Ch1, "2006-06-01", 0.05150, R::InForce},
        {Satellite::Noaa18, Sensor::Ch1, "2018-02-13", 0.06082, R::InForce}, // the day it came in
        {Satellite::Noaa18, Sensor::Ch1, "2018-02-12", 0.05551, R::InForce}, // the day before
        {Satellite::Noaa18, Sensor::Ch1, "2019-12-01", 0.06245, R::InForce},
        {Satellite::Noaa18, Sensor::Ch1, "2005-09-01", 0.05150, R::BeforeFirst},
        {Satellite::Noaa18, Sensor::Ch1, "", 0.06153, R::Newest},
        {Satellite::Noaa18, Sensor::Ch3A, "2024-01-01", 0.02618, R::InForce},
        {Satellite::Noaa19, Sensor::Ch2, "2009-04-21", 0.05346, R::InForce},
        {Satellite::Noaa19, Sensor::Ch3A, "", 0.027174, R::Newest},
        {Satellite::Noaa15, Sensor::Ch1, "2001-01-01", 0.0568, R::InForce},
        {Satellite::Noaa15, Sensor::Ch3A, "1990-01-01", 0.0275, R::BeforeFirst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(products::satelliteName(c.satellite) + " " +
                     std::string(products::sensorName(c.sensor)) + " " + c.date);
        std::optional<products::Date> date;
        if (*c.date != 0) {
            date = products::dateOfText(c.date);
            ASSERT_TRUE(date.has_value());
        }
        auto choice = products::chooseVisibleFigures(c.satellite, c.sensor, date);
        ASSERT_NE(choice.figures, nullptr);
        EXPECT_EQ(choice.figures->band.lowSlope, c.lowSlope);
        EXPECT_EQ(choice.reason, c.reason);
        std::string line = products::describeVisibleChoice(choice);
        EXPECT_EQ(
            line.rfind("calibration: channel " + std::string(products::sensorName(c.sensor)), 0),
            0u)
            << line;
        if (date) {
            EXPECT_NE(line.find(c.date), std::string::npos) << line;
        }
    }
}

TEST(VisibleFigures, EverySetIsWholeAndInOrder) {
    // Each satellite's and sensor's rows by date; the two gains meet near the knee (within 1.5 %
    // albedo: the published figures are rounded), and the high gain is the steeper.
    auto table = products::visibleFiguresTable();
    ASSERT_FALSE(table.empty());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(products::satelliteName(row.satellite) + " " +
                     std::string(products::sensorName(row.sensor)) + " " +
                     products::dateText(row.from));
        EXPECT_FALSE(products::isThermal(row.sensor));
        const products::VisibleBand& b = row.band;
        EXPECT_GT(b.highSlope, b.lowSlope);
        EXPECT_NEAR(b.lowSlope * b.knee + b.lowIntercept, b.highSlope * b.knee + b.highIntercept,
                    1.5);
        EXPECT_NE(std::string(row.source.where), "");
        for (std::size_t j = 0; j < i; ++j) {
            if (table[j].satellite == row.satellite && table[j].sensor == row.sensor) {
                EXPECT_LT(table[j].from, row.from);
            }
        }
    }
    for (Satellite satellite : {Satellite::Noaa15, Satellite::Noaa18, Satellite::Noaa19}) {
        for (Sensor sensor : {Sensor::Ch1, Sensor::Ch2, Sensor::Ch3A}) {
            EXPECT_NE(products::chooseVisibleFigures(satellite, sensor, {}).figures, nullptr);
        }
    }
}

TEST(VisibleFigures, DatesAsWritten) {
    EXPECT_EQ(products::dateText(*products::dateOfText("2019-11-12")), "2019-11-12");
    EXPECT_TRUE(products::dateOfText("2024-02-29").has_value());
    for (const char* bad : {"", "2019-11-1", "2019/11/12", "2019-13-01", "2023-02-29", "2019-00-10",
                            "20191112", "2019-11-12x"}) {
        EXPECT_FALSE(products::dateOfText(bad).has_value()) << bad;
    }
}

TEST(CalibrationFigures, EachFigureCitesItsOwnTable) {
    struct Case {
        Satellite satellite;
        Sensor sensor;
        std::vector<std::string> sources; // parts of each source, in order
    };
    const Case cases[] = {
        {Satellite::Noaa18,
         Sensor::Ch4,
         {"Table D.4-3", "Table D.4-1", "Appendix D.4", "Table D.4-2"}},
        {Satellite::Noaa18, Sensor::Ch3B, {"Table D.4-3", "Table D.4-1", "Appendix D.4"}},
        {Satellite::Noaa19, Sensor::Ch4, {"NOAA-19", "equation 7.1.2.4-2"}},
        {Satellite::Noaa15, Sensor::Ch5, {"Appendix D.1", "equation 7.1.2.4-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(products::satelliteName(c.satellite) + " " +
                     std::string(products::sensorName(c.sensor)));
        std::vector<std::string> sources =
            products::thermalSources(products::figuresOf(c.satellite), c.sensor);
        ASSERT_EQ(sources.size(), c.sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i)
            EXPECT_NE(sources[i].find(c.sources[i]), std::string::npos) << sources[i];
    }
}

TEST(Sensors, NamesAndIdentityWedges) {
    struct Case {
        const char* name;
        Sensor sensor;
        int idWedge;
        bool thermal;
    };
    const Case cases[] = {{"1", Sensor::Ch1, 1, false},   {"2", Sensor::Ch2, 2, false},
                          {"3a", Sensor::Ch3A, 3, false}, {"3B", Sensor::Ch3B, 6, true},
                          {"4", Sensor::Ch4, 4, true},    {"5", Sensor::Ch5, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(products::sensorOfName(c.name), c.sensor);
        EXPECT_EQ(products::idWedgeOf(c.sensor), c.idWedge);
        EXPECT_EQ(products::sensorOfIdWedge(c.idWedge), c.sensor);
        EXPECT_EQ(products::isThermal(c.sensor), c.thermal);
    }
    for (const char* bad : {"", "3", "6", "3C", "44"})
        EXPECT_FALSE(products::sensorOfName(bad).has_value()) << bad;
    EXPECT_FALSE(products::sensorOfIdWedge(7).has_value());
    EXPECT_EQ(products::satelliteOfNumber(18), Satellite::Noaa18);
    EXPECT_FALSE(products::satelliteOfNumber(17).has_value());
}

} // namespace

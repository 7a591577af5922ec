// The calibration against figures worked by hand from the tables it takes its coefficients
// from, and each conversion against its inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "products/calibration_figures.h"
#include "products/planck.h"
#include "products/thermal_calibration.h"
#include "products/visible_calibration.h"

namespace {

using products::Satellite;
using products::Sensor;

TEST(Prt, CountToKelvinAndBack) {
    const products::PrtConversion& prt1 = products::figuresOf(Satellite::Noaa18).prt[0];
    // NOAA-18's PRT 1 (Table D.4-3): 276.601 + 0.05090 x 263 + 1.657e-6 x 263^2
    // = 276.601 + 13.3867 + 0.11461 = 290.1023 K.
    EXPECT_NEAR(products::prtTemperature(prt1, 263.0), 290.1023, 1e-4);
    for (double kelvin : {280.0, 290.1023, 300.0}) EXPECT_NEAR(products::prtTemperature(prt1, products::prtCount(prt1, kelvin)), kelvin, 1e-9);
    // Equal weights: the black body is the mean of the four.
    EXPECT_NEAR(products::blackbodyTemperature(products::figuresOf(Satellite::Noaa18), {263.0, 263.0, 300.0, 300.0}),
                (290.1023 + 292.0201) / 2, 1e-4);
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
    EXPECT_NEAR(products::bandRadiance(band, 300.0), products::planckRadiance(1000.0, 0.5 + 0.998 * 300.0), 1e-9);
    EXPECT_NEAR(products::bandTemperature(band, products::bandRadiance(band, 250.0)), 250.0, 1e-9);
}

TEST(ThermalCalibration, CountLineAndItsCorrection) {
    // NOAA-18 channel 4 (Table D.4-2): NS = -5.53, b0 = 5.82, b1 = -0.11069, b2 = 0.00052337. With
    // the black body's radiance at 100, a count halfway between space and black body gives the
    // linear estimate (-5.53 + 100) / 2 = 47.235, corrected by 5.82 - 0.11069 x 47.235
    // + 0.00052337 x 47.235^2 = 1.7593 to 48.9943.
    products::ThermalBand band = products::figuresOf(Satellite::Noaa18).ch4;
    products::ThermalCalibration calibration = products::calibrateThermal(band, 290.0, 992.0, 400.0);
    calibration.blackbodyRadiance = 100.0;
    EXPECT_NEAR(products::sceneRadiance(calibration, 696.0), 48.9943, 1e-4);
    // At the space count the line gives NS itself, then corrected: -5.53 + 5.82 + 0.61212 + 0.01600.
    EXPECT_NEAR(products::sceneRadiance(calibration, 992.0), 0.9181, 1e-4);
    // The scene count of a temperature is the inverse, for every satellite's band.
    for (Satellite satellite : {Satellite::Noaa15, Satellite::Noaa18, Satellite::Noaa19}) {
        for (Sensor sensor : {Sensor::Ch3B, Sensor::Ch4, Sensor::Ch5}) {
            products::ThermalCalibration c =
                products::calibrateThermal(products::thermalBand(products::figuresOf(satellite), sensor), 288.0, 990.0, 420.0);
            for (double kelvin : {220.0, 260.0, 288.0, 320.0}) {
                EXPECT_NEAR(products::sceneTemperature(c, products::sceneCount(c, kelvin)), kelvin, 1e-6);
            }
            // The back scan reads the black body, but for the small correction of the line.
            EXPECT_NEAR(products::sceneTemperature(c, 420.0), 288.0, 0.2);
        }
    }
}

TEST(VisibleCalibration, AlbedoOnBothGains) {
    // NOAA-19 channel 1 (notice of 20 April 2009): 0.05051 x 400 - 1.9635 = 18.2405 % below the
    // knee at 496.43, 0.1490 x 600 - 51.2197 = 38.1803 % above it.
    const products::VisibleBand& ch1 = products::figuresOf(Satellite::Noaa19).ch1;
    EXPECT_NEAR(products::albedoPercent(ch1, 400.0), 18.2405, 1e-4);
    EXPECT_NEAR(products::albedoPercent(ch1, 600.0), 38.1803, 1e-4);
}

TEST(CalibrationFigures, SayWhatIsAStandIn) {
    struct Case {
        Satellite satellite;
        Sensor sensor;
        std::vector<std::string> mentions; // parts of the stand-in notes, in order
    };
    const Case cases[] = {
        {Satellite::Noaa18, Sensor::Ch4, {"conversion of PRT 2, 3, 4", "channel 4 wave number"}},
        {Satellite::Noaa19, Sensor::Ch4,
         {"conversion of PRT 1, 2, 3, 4", "PRT weights", "channel 4 wave number", "channel 4 radiance correction"}},
        {Satellite::Noaa19, Sensor::Ch2, {}},
        {Satellite::Noaa15, Sensor::Ch1, {"channel 1 slope and intercept"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(products::satelliteName(c.satellite) + " " + std::string(products::sensorName(c.sensor)));
        std::vector<std::string> notes = products::standInsFor(products::figuresOf(c.satellite), c.sensor);
        ASSERT_EQ(notes.size(), c.mentions.size());
        for (std::size_t i = 0; i < notes.size(); ++i) EXPECT_NE(notes[i].find(c.mentions[i]), std::string::npos) << notes[i];
    }
}

TEST(Sensors, NamesAndIdentityWedges) {
    struct Case {
        const char* name;
        Sensor sensor;
        int idWedge;
        bool thermal;
    };
    const Case cases[] = {{"1", Sensor::Ch1, 1, false},  {"2", Sensor::Ch2, 2, false}, {"3a", Sensor::Ch3A, 3, false},
                          {"3B", Sensor::Ch3B, 6, true}, {"4", Sensor::Ch4, 4, true},  {"5", Sensor::Ch5, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(products::sensorOfName(c.name), c.sensor);
        EXPECT_EQ(products::idWedgeOf(c.sensor), c.idWedge);
        EXPECT_EQ(products::sensorOfIdWedge(c.idWedge), c.sensor);
        EXPECT_EQ(products::isThermal(c.sensor), c.thermal);
    }
    for (const char* bad : {"", "3", "6", "3C", "44"}) EXPECT_FALSE(products::sensorOfName(bad).has_value()) << bad;
    EXPECT_FALSE(products::sensorOfIdWedge(7).has_value());
    EXPECT_EQ(products::satelliteOfNumber(18), Satellite::Noaa18);
    EXPECT_FALSE(products::satelliteOfNumber(17).has_value());
}

} // namespace

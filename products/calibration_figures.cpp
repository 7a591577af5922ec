#include "products/calibration_figures.h"

namespace products {

namespace {

// The sources. The guide is the NOAA KLM User's Guide; its Appendix D holds one section per
// satellite. Only the tables named here could be read for this table; every other figure is a
// stand-in until the satellite's own table is copied in.
constexpr Provenance kGuideD41{Source::Guide, "KLM User's Guide, Table D.4-1 (NOAA-18 PRT weighting factors)"};
constexpr Provenance kGuideD42{Source::Guide,
                               "KLM User's Guide, Table D.4-2 (NOAA-18 radiance of space, non-linear correction)"};
constexpr Provenance kGuideD43{Source::Guide, "KLM User's Guide, Table D.4-3 (NOAA-18 PRT conversion)"};
// NOAA/NESDIS notices of the operational visible coefficients, the first ones after launch that
// were at hand (the guide's pre-launch tables were not): for NOAA-18 the notice of 5 April 2006,
// for NOAA-19 the initial update of 20 April 2009.
constexpr Provenance kNotice18{Source::Notice, "NOAA/NESDIS notice of 5 April 2006 (NOAA-18 visible coefficients)"};
constexpr Provenance kNotice19{Source::Notice, "NOAA/NESDIS notice of 20 April 2009 (NOAA-19 initial visible update)"};

constexpr Provenance kStandInPrt{Source::StandIn, "the PRT conversion of NOAA-18's PRT 1"};
constexpr Provenance kStandInWeights{Source::StandIn, "equal weights for the four PRTs"};
constexpr Provenance kStandInBand{Source::StandIn,
                                  "the wave number of the band's centre, without band correction"};
constexpr Provenance kStandInLinear{Source::StandIn, "no non-linear correction and no space radiance"};
constexpr Provenance kStandInVisible18{Source::StandIn, "NOAA-18's visible coefficients"};
constexpr Provenance kStandIn3A{Source::StandIn, "NOAA-17's channel 3A coefficients (NOAA/NESDIS notice of 5 April 2006)"};

// NOAA-18's PRT 1: 276.601 + 0.05090 C + 1.657e-6 C^2 (Table D.4-3).
constexpr PrtConversion kNoaa18Prt1{{276.601, 0.05090, 1.657e-06, 0.0, 0.0}};
constexpr std::array<PrtConversion, 4> kPrtStandIns{kNoaa18Prt1, kNoaa18Prt1, kNoaa18Prt1, kNoaa18Prt1};
constexpr std::array<Provenance, 4> kPrtsStandIn{kStandInPrt, kStandInPrt, kStandInPrt, kStandInPrt};
constexpr std::array<double, 4> kEqualWeights{0.25, 0.25, 0.25, 0.25};

// The AVHRR/3 infrared bands span 3.55-3.93, 10.3-11.3 and 11.5-12.5 micrometres; the stand-in
// wave number is that of the middle of each band (10^4 / micrometres).
constexpr double kCentre3B = 1e4 / 3.74, kCentre4 = 1e4 / 10.8, kCentre5 = 1e4 / 12.0;

constexpr ThermalBand standInBand(double wavenumber) {
    return {wavenumber, 0.0, 1.0, kStandInBand, 0.0, {0.0, 0.0, 0.0}, kStandInLinear};
}

// Channel 3A of NOAA-17: 0.03191 C - 1.345 below 501.37, 0.2237 C - 97.65 above.
constexpr VisibleBand kStandIn3ABand{0.03191, -1.345, 0.2237, -97.65, 501.37, kStandIn3A};

// NOAA-18, channels 1 and 2 (notice of 5 April 2006).
constexpr VisibleBand kNoaa18Ch1{0.05150, -2.031, 0.1535, -52.81, 501.0, kNotice18};
constexpr VisibleBand kNoaa18Ch2{0.05768, -2.272, 0.1731, -60.30, 500.0, kNotice18};

const SatelliteFigures kNoaa15{
    Satellite::Noaa15,
    kPrtStandIns, kPrtsStandIn, kEqualWeights, kStandInWeights,
    standInBand(kCentre3B), standInBand(kCentre4), standInBand(kCentre5),
    {kNoaa18Ch1.lowSlope, kNoaa18Ch1.lowIntercept, kNoaa18Ch1.highSlope, kNoaa18Ch1.highIntercept, kNoaa18Ch1.knee,
     kStandInVisible18},
    {kNoaa18Ch2.lowSlope, kNoaa18Ch2.lowIntercept, kNoaa18Ch2.highSlope, kNoaa18Ch2.highIntercept, kNoaa18Ch2.knee,
     kStandInVisible18},
    kStandIn3ABand,
};

const SatelliteFigures kNoaa18{
    Satellite::Noaa18,
    // Only PRT 1's row of Table D.4-3 could be read; PRTs 2 to 4 borrow it.
    kPrtStandIns, {kGuideD43, kStandInPrt, kStandInPrt, kStandInPrt}, kEqualWeights, kGuideD41,
    standInBand(kCentre3B),
    // Table D.4-2: NS -5.53, b0 5.82, b1 -0.11069, b2 0.00052337 for channel 4; NS -2.22, b0 2.67,
    // b1 -0.04360, b2 0.00017715 for channel 5.
    {kCentre4, 0.0, 1.0, kStandInBand, -5.53, {5.82, -0.11069, 0.00052337}, kGuideD42},
    {kCentre5, 0.0, 1.0, kStandInBand, -2.22, {2.67, -0.04360, 0.00017715}, kGuideD42},
    kNoaa18Ch1, kNoaa18Ch2, kStandIn3ABand,
};

const SatelliteFigures kNoaa19{
    Satellite::Noaa19,
    kPrtStandIns, kPrtsStandIn, kEqualWeights, kStandInWeights,
    standInBand(kCentre3B), standInBand(kCentre4), standInBand(kCentre5),
    // Notice of 20 April 2009: 0.05051 C - 1.9635 below 496.43, 0.1490 C - 51.2197 above for
    // channel 1; 0.05346 C - 2.0731 below 500.37, 0.15922 C - 54.969 above for channel 2.
    {0.05051, -1.9635, 0.1490, -51.2197, 496.43, kNotice19},
    {0.05346, -2.0731, 0.15922, -54.969, 500.37, kNotice19},
    kStandIn3ABand,
};

} // namespace

const SatelliteFigures& figuresOf(Satellite satellite) {
    switch (satellite) {
    case Satellite::Noaa15: return kNoaa15;
    case Satellite::Noaa18: return kNoaa18;
    case Satellite::Noaa19: break;
    }
    return kNoaa19;
}

const ThermalBand& thermalBand(const SatelliteFigures& figures, Sensor sensor) {
    if (sensor == Sensor::Ch3B) return figures.ch3b;
    return sensor == Sensor::Ch5 ? figures.ch5 : figures.ch4;
}

const VisibleBand& visibleBand(const SatelliteFigures& figures, Sensor sensor) {
    if (sensor == Sensor::Ch3A) return figures.ch3a;
    return sensor == Sensor::Ch2 ? figures.ch2 : figures.ch1;
}

std::vector<std::string> standInsFor(const SatelliteFigures& figures, Sensor sensor) {
    std::vector<std::string> standIns;
    auto note = [&](const Provenance& provenance, const std::string& what) {
        if (provenance.source == Source::StandIn) standIns.push_back(what + ": " + provenance.where);
    };
    if (isThermal(sensor)) {
        const ThermalBand& band = thermalBand(figures, sensor);
        std::string prts;
        for (std::size_t i = 0; i < figures.prt.size(); ++i) {
            if (figures.prtSources[i].source == Source::StandIn) prts += (prts.empty() ? "" : ", ") + std::to_string(i + 1);
        }
        if (!prts.empty()) standIns.push_back("conversion of PRT " + prts + ": " + kStandInPrt.where);
        note(figures.weightSource, "PRT weights");
        note(band.bandSource, "channel " + std::string(sensorName(sensor)) + " wave number");
        note(band.nonlinearSource, "channel " + std::string(sensorName(sensor)) + " radiance correction");
    } else {
        note(visibleBand(figures, sensor).source, "channel " + std::string(sensorName(sensor)) + " slope and intercept");
    }
    return standIns;
}

} // namespace products

#include "products/calibration_figures.h"

namespace products {

namespace {

// The sources. The guide is the NOAA KLM User's Guide; its Appendix D holds one section per
// satellite (D.1 NOAA-15, D.4 NOAA-18, and the NOAA-19 section of the NOAA-N,-P supplement),
// each with the PRT conversion coefficients, the radiance of space with the coefficients of the
// non-linear radiance correction, and the central wave numbers of the infrared channels with
// their band-correction coefficients A and B (the effective temperature is A + B T).
constexpr Provenance kGuide15{Source::Guide, "KLM User's Guide, Appendix D.1 (NOAA-15)"};
constexpr Provenance kGuide18{Source::Guide, "KLM User's Guide, Appendix D.4 (NOAA-18), Tables D.4-1 to D.4-3"};
constexpr Provenance kGuide19{Source::Guide, "KLM User's Guide, Appendix D, NOAA-19 (N Prime)"};
// NOAA/NESDIS notices of the operational visible coefficients, the first ones after launch that
// were at hand (the guide's pre-launch tables were not): for NOAA-18 the notice of 5 April 2006,
// for NOAA-19 the initial update of 20 April 2009.
constexpr Provenance kNotice18{Source::Notice, "NOAA/NESDIS notice of 5 April 2006 (NOAA-18 visible coefficients)"};
constexpr Provenance kNotice19{Source::Notice, "NOAA/NESDIS notice of 20 April 2009 (NOAA-19 initial visible update)"};

constexpr Provenance kStandInWeights{Source::StandIn, "equal weights for the four PRTs"};
constexpr Provenance kStandInVisible18{Source::StandIn, "NOAA-18's visible coefficients"};
constexpr Provenance kStandIn3A{Source::StandIn, "NOAA-17's channel 3A coefficients (NOAA/NESDIS notice of 5 April 2006)"};

constexpr std::array<Provenance, 4> allFrom(const Provenance& source) { return {source, source, source, source}; }
constexpr std::array<double, 4> kEqualWeights{0.25, 0.25, 0.25, 0.25};

// Channel 3B has no non-linear correction and sees no radiance from space.
constexpr ThermalBand band3B(double wavenumber, double a, double b, const Provenance& source) {
    return {wavenumber, a, b, source, 0.0, {0.0, 0.0, 0.0}, source};
}

// Channel 3A of NOAA-17: 0.03191 C - 1.345 below 501.37, 0.2237 C - 97.65 above.
constexpr VisibleBand kStandIn3ABand{0.03191, -1.345, 0.2237, -97.65, 501.37, kStandIn3A};

// NOAA-18, channels 1 and 2 (notice of 5 April 2006).
constexpr VisibleBand kNoaa18Ch1{0.05150, -2.031, 0.1535, -52.81, 501.0, kNotice18};
constexpr VisibleBand kNoaa18Ch2{0.05768, -2.272, 0.1731, -60.30, 500.0, kNotice18};

const SatelliteFigures kNoaa15{
    Satellite::Noaa15,
    // PRT conversion: T = d0 + d1 C + d2 C^2, one row per PRT.
    {{{{276.60157, 0.051045, 1.36328e-06, 0.0, 0.0}},
      {{276.62531, 0.050909, 1.47266e-06, 0.0, 0.0}},
      {{276.67413, 0.050907, 1.47656e-06, 0.0, 0.0}},
      {{276.59258, 0.050966, 1.47656e-06, 0.0, 0.0}}}},
    allFrom(kGuide15), kEqualWeights, kStandInWeights,
    // Central wave numbers with A and B; radiance of space NS and b0, b1, b2.
    band3B(2695.9743, 1.621256, 0.998015, kGuide15),
    {925.4075, 0.337810, 0.998719, kGuide15, -4.50, {4.76, -0.0932, 0.0004524}, kGuide15},
    {839.8979, 0.304558, 0.999024, kGuide15, -3.61, {3.83, -0.0659, 0.0002811}, kGuide15},
    {kNoaa18Ch1.lowSlope, kNoaa18Ch1.lowIntercept, kNoaa18Ch1.highSlope, kNoaa18Ch1.highIntercept, kNoaa18Ch1.knee,
     kStandInVisible18},
    {kNoaa18Ch2.lowSlope, kNoaa18Ch2.lowIntercept, kNoaa18Ch2.highSlope, kNoaa18Ch2.highIntercept, kNoaa18Ch2.knee,
     kStandInVisible18},
    kStandIn3ABand,
};

const SatelliteFigures kNoaa18{
    Satellite::Noaa18,
    // Table D.4-3.
    {{{{276.601, 0.05090, 1.657e-06, 0.0, 0.0}},
      {{276.683, 0.05101, 1.482e-06, 0.0, 0.0}},
      {{276.565, 0.05117, 1.313e-06, 0.0, 0.0}},
      {{276.615, 0.05103, 1.484e-06, 0.0, 0.0}}}},
    allFrom(kGuide18), kEqualWeights, kGuide18, // Table D.4-1: 0.25 each
    band3B(2659.7952, 1.698704, 0.996960, kGuide18),
    // Table D.4-2 for NS and b0, b1, b2.
    {928.1460, 0.436645, 0.998607, kGuide18, -5.53, {5.82, -0.11069, 0.00052337}, kGuide18},
    {833.2532, 0.253179, 0.999057, kGuide18, -2.22, {2.67, -0.04360, 0.00017715}, kGuide18},
    kNoaa18Ch1, kNoaa18Ch2, kStandIn3ABand,
};

const SatelliteFigures kNoaa19{
    Satellite::Noaa19,
    {{{{276.6067, 0.051111, 1.405783e-06, 0.0, 0.0}},
      {{276.6119, 0.051090, 1.496037e-06, 0.0, 0.0}},
      {{276.6311, 0.051033, 1.496990e-06, 0.0, 0.0}},
      {{276.6268, 0.051058, 1.493110e-06, 0.0, 0.0}}}},
    allFrom(kGuide19), kEqualWeights, kStandInWeights,
    band3B(2670.0, 1.67396, 0.997364, kGuide19),
    {928.9, 0.53959, 0.998534, kGuide19, -5.49, {5.70, -0.11187, 0.00054668}, kGuide19},
    {831.9, 0.36064, 0.998913, kGuide19, -3.39, {3.58, -0.05991, 0.00024985}, kGuide19},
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
        if (!prts.empty()) standIns.push_back("conversion of PRT " + prts);
        note(figures.weightSource, "PRT weights");
        note(band.bandSource, "channel " + std::string(sensorName(sensor)) + " wave number");
        note(band.nonlinearSource, "channel " + std::string(sensorName(sensor)) + " radiance correction");
    } else {
        note(visibleBand(figures, sensor).source, "channel " + std::string(sensorName(sensor)) + " slope and intercept");
    }
    return standIns;
}

} // namespace products

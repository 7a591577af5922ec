#include "products/calibration_figures.h"

#include <algorithm>

namespace products {

namespace {

// The sources, each figure beside its own. The guide is the NOAA KLM User's Guide: its Appendix
// D holds one section per satellite (D.1 NOAA-15, D.4 NOAA-18, and the NOAA-19 section of the
// NOAA-N,-P supplement) with the PRT conversion coefficients, the radiance of space with the
// coefficients of the non-linear radiance correction, and the central wave numbers of the infrared
// channels with their band-correction coefficients A and B (the effective temperature is A + B T).
constexpr Provenance kGuide15{Source::Guide, "KLM User's Guide, Appendix D.1 (NOAA-15)"};
constexpr Provenance kPrt18{Source::Guide,
                            "KLM User's Guide, Table D.4-3 (NOAA-18 PRT conversion)"};
constexpr Provenance kWeights18{Source::Guide,
                                "KLM User's Guide, Table D.4-1 (NOAA-18 PRT weights)"};
constexpr Provenance kNonlinear18{Source::Guide,
                                  "KLM User's Guide, Table D.4-2 (NOAA-18 radiance of space "
                                  "and non-linear correction)"};
constexpr Provenance kBands18{Source::Guide,
                              "KLM User's Guide, Appendix D.4 (NOAA-18 central wave numbers "
                              "and band corrections)"};
constexpr Provenance kGuide19{Source::Guide, "KLM User's Guide, Appendix D, NOAA-19 (N Prime)"};
// Where a satellite's section gives no weights of its own, the guide's method is the plain mean of
// the four PRTs (section 7.1.2.4, equation 7.1.2.4-2), which NOAA-18's table also gives.
constexpr Provenance kMeanOfPrts{Source::Guide,
                                 "KLM User's Guide, section 7.1.2.4, equation 7.1.2.4-2 "
                                 "(the mean of the four PRTs)"};

constexpr std::array<Provenance, 4> allFrom(const Provenance& source) {
    return {source, source, source, source};
}
constexpr std::array<double, 4> kEqualWeights{0.25, 0.25, 0.25, 0.25};

// Channel 3B has no non-linear correction and sees no radiance from space.
constexpr ThermalBand band3B(double wavenumber, double a, double b, const Provenance& source) {
    return {wavenumber, a, b, source, 0.0, {0.0, 0.0, 0.0}, source};
}

const SatelliteFigures kNoaa15{
    Satellite::Noaa15,
    // PRT conversion: T = d0 + d1 C + d2 C^2, one row per PRT.
    {{{{276.60157, 0.051045, 1.36328e-06, 0.0, 0.0}},
      {{276.62531, 0.050909, 1.47266e-06, 0.0, 0.0}},
      {{276.67413, 0.050907, 1.47656e-06, 0.0, 0.0}},
      {{276.59258, 0.050966, 1.47656e-06, 0.0, 0.0}}}},
    allFrom(kGuide15),
    kEqualWeights,
    kMeanOfPrts,
    // Central wave numbers with A and B; radiance of space NS and b0, b1, b2.
    band3B(2695.9743, 1.621256, 0.998015, kGuide15),
    {925.4075, 0.337810, 0.998719, kGuide15, -4.50, {4.76, -0.0932, 0.0004524}, kGuide15},
    {839.8979, 0.304558, 0.999024, kGuide15, -3.61, {3.83, -0.0659, 0.0002811}, kGuide15},
};

const SatelliteFigures kNoaa18{
    Satellite::Noaa18,
    {{{{276.601, 0.05090, 1.657e-06, 0.0, 0.0}},
      {{276.683, 0.05101, 1.482e-06, 0.0, 0.0}},
      {{276.565, 0.05117, 1.313e-06, 0.0, 0.0}},
      {{276.615, 0.05103, 1.484e-06, 0.0, 0.0}}}},
    allFrom(kPrt18),
    kEqualWeights,
    kWeights18, // 0.25 each
    band3B(2659.7952, 1.698704, 0.996960, kBands18),
    {928.1460, 0.436645, 0.998607, kBands18, -5.53, {5.82, -0.11069, 0.00052337}, kNonlinear18},
    {833.2532, 0.253179, 0.999057, kBands18, -2.22, {2.67, -0.04360, 0.00017715}, kNonlinear18},
};

const SatelliteFigures kNoaa19{
    Satellite::Noaa19,
    {{{{276.6067, 0.051111, 1.405783e-06, 0.0, 0.0}},
      {{276.6119, 0.051090, 1.496037e-06, 0.0, 0.0}},
      {{276.6311, 0.051033, 1.496990e-06, 0.0, 0.0}},
      {{276.6268, 0.051058, 1.493110e-06, 0.0, 0.0}}}},
    allFrom(kGuide19),
    kEqualWeights,
    kMeanOfPrts,
    band3B(2670.0, 1.67396, 0.997364, kGuide19),
    {928.9, 0.53959, 0.998534, kGuide19, -5.49, {5.70, -0.11187, 0.00054668}, kGuide19},
    {831.9, 0.36064, 0.998913, kGuide19, -3.39, {3.58, -0.05991, 0.00024985}, kGuide19},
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

std::vector<std::string> thermalSources(const SatelliteFigures& figures, Sensor sensor) {
    std::vector<std::string> sources;
    auto add = [&](const Provenance& provenance) {
        if (std::find(sources.begin(), sources.end(), provenance.where) == sources.end())
            sources.emplace_back(provenance.where);
    };
    for (const Provenance& prt : figures.prtSources) add(prt);
    add(figures.weightSource);
    const ThermalBand& band = thermalBand(figures, sensor);
    add(band.bandSource);
    add(band.nonlinearSource);
    return sources;
}

} // namespace products

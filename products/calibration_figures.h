#pragma once

#include <array>
#include <string>
#include <vector>

#include "products/satellite.h"

// The per-satellite figures of the AVHRR/3 calibration: how the platinum resistance thermometers
// (PRTs) on the internal black body read, the infrared bands' central wave numbers with their
// band corrections and non-linear radiance corrections; the visible bands' slopes and intercepts
// are in visible_figures.h. Counts are the instrument's ten-bit counts throughout.
namespace products {

// Where a group of figures was taken from: the guide's tables, or a NOAA/NESDIS notice of the
// operational coefficients.
enum class Source { Guide, Notice };

struct Provenance {
    Source source = Source::Guide;
    const char* where = ""; // the table, section or notice
};

// T = d0 + d1 C + d2 C^2 + d3 C^3 + d4 C^4, in kelvin, for a PRT count C.
struct PrtConversion {
    std::array<double, 5> d{};
};

struct ThermalBand {
    double wavenumber = 0; // central wave number, cm-1
    double a = 0, b = 1;   // band correction: the effective temperature is a + b T
    Provenance bandSource;
    double spaceRadiance = 0;          // NS, mW/(m2 sr cm-1)
    std::array<double, 3> nonlinear{}; // b0, b1, b2 of the radiance correction
    Provenance nonlinearSource;
};

// Albedo in percent: slope x count + intercept, with a steeper gain above the knee. The figures
// of each satellite's visible bands, dated as they were published, are in visible_figures.h.
struct VisibleBand {
    double lowSlope = 0, lowIntercept = 0;
    double highSlope = 0, highIntercept = 0;
    double knee = 0; // the count where the high gain begins
};

struct SatelliteFigures {
    Satellite satellite = Satellite::Noaa19;
    std::array<PrtConversion, 4> prt{};
    std::array<Provenance, 4> prtSources;
    std::array<double, 4> prtWeights{};
    Provenance weightSource;
    ThermalBand ch3b, ch4, ch5;
};

const SatelliteFigures& figuresOf(Satellite satellite);

const ThermalBand& thermalBand(const SatelliteFigures& figures, Sensor sensor); // 3B, 4 or 5

// Where the figures that a calibration of the infrared `sensor` uses come from, each source once,
// in the order PRT conversion, PRT weights, wave number, radiance correction.
std::vector<std::string> thermalSources(const SatelliteFigures& figures, Sensor sensor);

} // namespace products

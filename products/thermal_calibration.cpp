#include "products/thermal_calibration.h"

#include <cmath>

#include "products/planck.h"

namespace products {

namespace {

double polynomial(const std::array<double, 5>& d, double x) {
    double sum = 0;
    for (auto coefficient = d.rbegin(); coefficient != d.rend(); ++coefficient)
        sum = sum * x + *coefficient;
    return sum;
}

double slope(const std::array<double, 5>& d, double x) {
    double sum = 0;
    for (std::size_t power = d.size() - 1; power >= 1; --power)
        sum = sum * x + static_cast<double>(power) * d[power];
    return sum;
}

} // namespace

double prtTemperature(const PrtConversion& conversion, double count) {
    return polynomial(conversion.d, count);
}

double prtCount(const PrtConversion& conversion, double kelvin) {
    // The conversion is nearly a straight line: Newton's method settles in a few steps.
    double count = (kelvin - conversion.d[0]) / conversion.d[1];
    for (int step = 0; step < 20; ++step) {
        double change = (prtTemperature(conversion, count) - kelvin) / slope(conversion.d, count);
        count -= change;
        if (std::abs(change) < 1e-9) break;
    }
    return count;
}

double blackbodyTemperature(const SatelliteFigures& figures,
                            const std::array<double, 4>& prtCounts) {
    double sum = 0;
    for (std::size_t i = 0; i < prtCounts.size(); ++i)
        sum += figures.prtWeights[i] * prtTemperature(figures.prt[i], prtCounts[i]);
    return sum;
}

ThermalCalibration calibrateThermal(const ThermalBand& band, double blackbodyKelvin,
                                    double spaceCount, double blackbodyCount) {
    return {band, blackbodyKelvin, bandRadiance(band, blackbodyKelvin), spaceCount, blackbodyCount};
}

double sceneRadiance(const ThermalCalibration& c, double count) {
    // The straight line through space (spaceRadiance at the space count) and the black body,
    // then the band's quadratic correction of that linear estimate.
    double linear = c.band.spaceRadiance + (c.blackbodyRadiance - c.band.spaceRadiance) *
                                               (c.spaceCount - count) /
                                               (c.spaceCount - c.blackbodyCount);
    const auto& [b0, b1, b2] = c.band.nonlinear;
    return linear + b0 + b1 * linear + b2 * linear * linear;
}

double sceneTemperature(const ThermalCalibration& calibration, double count) {
    return bandTemperature(calibration.band, sceneRadiance(calibration, count));
}

double sceneCount(const ThermalCalibration& c, double kelvin) {
    double radiance = bandRadiance(c.band, kelvin);
    // Undo the correction: b2 L^2 + (1 + b1) L + b0 - radiance = 0, the root near the radiance,
    // written so that it holds for b2 = 0 too.
    const auto& [b0, b1, b2] = c.band.nonlinear;
    double p = 1.0 + b1, q = radiance - b0;
    double linear = 2.0 * q / (p + std::sqrt(p * p + 4.0 * b2 * q));
    return c.spaceCount - (linear - c.band.spaceRadiance) * (c.spaceCount - c.blackbodyCount) /
                              (c.blackbodyRadiance - c.band.spaceRadiance);
}

} // namespace products

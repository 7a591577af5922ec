#include "products/planck.h"

#include <cmath>
#include <limits>

namespace products {

namespace {

// The radiation constants for radiance per wave number: c1 = 2hc^2 in mW/(m2 sr cm-4) and
// c2 = hc/k in cm K.
constexpr double kC1 = 1.1910427e-5;
constexpr double kC2 = 1.4387752;

} // namespace

double planckRadiance(double wavenumber, double kelvin) {
    return kC1 * wavenumber * wavenumber * wavenumber / std::expm1(kC2 * wavenumber / kelvin);
}

double brightnessTemperature(double wavenumber, double radiance) {
    if (!(radiance > 0)) return std::numeric_limits<double>::quiet_NaN();
    return kC2 * wavenumber / std::log1p(kC1 * wavenumber * wavenumber * wavenumber / radiance);
}

double bandRadiance(const ThermalBand& band, double kelvin) {
    return planckRadiance(band.wavenumber, band.a + band.b * kelvin);
}

double bandTemperature(const ThermalBand& band, double radiance) {
    return (brightnessTemperature(band.wavenumber, radiance) - band.a) / band.b;
}

} // namespace products

#pragma once

#include "products/calibration_figures.h"

// Planck's law in the units of the AVHRR calibration: radiance per wave number in
// mW/(m2 sr cm-1), wave numbers in cm-1, temperatures in kelvin.
namespace products {

double planckRadiance(double wavenumber, double kelvin);

// The temperature of a black body with this radiance; not a number for a radiance of 0 or less.
double brightnessTemperature(double wavenumber, double radiance);

// The same for a band of the instrument: its response is that of a black body at the effective
// temperature a + b T at the band's central wave number.
double bandRadiance(const ThermalBand& band, double kelvin);
double bandTemperature(const ThermalBand& band, double radiance);

} // namespace products

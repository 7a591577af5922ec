#pragma once

#include <array>

#include "products/calibration_figures.h"

// The calibration of an infrared channel from what the satellite sends along: the four PRT
// counts give the internal black body's temperature; the channel's view of that black body (the
// back scan) and of space give the straight line from count to radiance, which the band's
// quadratic corrects; Planck's law turns radiance into temperature.
namespace products {

// The ten-bit instrument count that an APT word stands for: the words carry its upper eight bits.
inline double countOfWord(double word) { return 4.0 * word; }
inline double wordOfCount(double count) { return count / 4.0; }

double prtTemperature(const PrtConversion& conversion, double count);
// The count at which the PRT reads `kelvin`.
double prtCount(const PrtConversion& conversion, double kelvin);

// The PRTs' temperatures, weighted into the black body's.
double blackbodyTemperature(const SatelliteFigures& figures,
                            const std::array<double, 4>& prtCounts);

struct ThermalCalibration {
    ThermalBand band;
    double blackbodyKelvin = 0;
    double blackbodyRadiance = 0;
    double spaceCount = 0;
    double blackbodyCount = 0;
};

ThermalCalibration calibrateThermal(const ThermalBand& band, double blackbodyKelvin,
                                    double spaceCount, double blackbodyCount);

double sceneRadiance(const ThermalCalibration& calibration, double count);
// Kelvin; not a number where the count stands for no radiance at all (colder than space).
double sceneTemperature(const ThermalCalibration& calibration, double count);
// The count that a scene at `kelvin` gives: the inverse of sceneTemperature.
double sceneCount(const ThermalCalibration& calibration, double kelvin);

} // namespace products

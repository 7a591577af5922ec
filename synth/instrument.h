#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "apt/apt_format.h"
#include "products/calibration_figures.h"
#include "products/thermal_calibration.h"

namespace synth {

// The instrument that tulma-synth makes its recordings with: an AVHRR/3 of the chosen
// satellite whose black body sits at a chosen temperature, seen through the same calibration
// that tulma-png applies, run backwards. Everything it sends is whole words, so what the
// telemetry says is exactly what the scene words were made with.
struct InstrumentChannel {
    products::Sensor sensor = products::Sensor::Ch2;
    std::optional<products::ThermalCalibration> thermal; // for 3B, 4 and 5
    apt::TelemetryLevels levels;                         // its wedges and space words
};

struct Instrument {
    double blackbodyKelvin = 0; // as its four PRT words give it
    std::array<uint8_t, 4> prtWords{};
    std::array<InstrumentChannel, 2> channels; // A, B
};

// The four PRTs read a little apart around the black body's temperature.
inline constexpr std::array<double, 4> kPrtSpread = {-0.2, 0.1, -0.1, 0.2};

// The black bodies whose four PRT words (with the spread above) the telemetry can carry: words
// 1 to 254, since a PRT at a rail (0 or 255) would read every colder or warmer black body alike.
struct BlackbodyRange {
    double coldest = 0, warmest = 0; // kelvin
};
BlackbodyRange carriedBlackbodies(const products::SatelliteFigures& figures);

Instrument makeInstrument(const products::SatelliteFigures& figures,
                          const std::array<products::Sensor, 2>& sensors, double blackbodyKelvin);

// The word a scene at `kelvin` gives in a thermal channel (0 and 255 where it lies beyond them),
// and the temperature a word stands for: not a number where it is colder than space.
uint8_t wordOfTemperature(const InstrumentChannel& channel, double kelvin);
double temperatureOfWord(const InstrumentChannel& channel, uint8_t word);

} // namespace synth

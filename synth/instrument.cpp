#include "synth/instrument.h"

#include <algorithm>
#include <cmath>

#include "products/planck.h"

namespace synth {

namespace {

// The channels' view of space and of a dark scene, in counts: space (or darkness) reads high
// in the thermal channels and low in the visible ones.
constexpr double kThermalSpaceCount = 992.0;
constexpr double kVisibleDarkCount = 40.0;
// The count line of a thermal channel is set so that a scene this hot reads this count: the
// channel then spans the scenes of the Earth and its clouds.
constexpr double kHotScene = 335.0, kHotSceneCount = 40.0;
constexpr uint8_t kPatchWord = 90; // wedge 14, which no product reads

uint8_t wholeWord(double count) {
    return static_cast<uint8_t>(std::lround(std::clamp(products::wordOfCount(count), 0.0, 255.0)));
}

} // namespace

BlackbodyRange carriedBlackbodies(const products::SatelliteFigures& figures) {
    BlackbodyRange range{0.0, 1e9};
    for (std::size_t i = 0; i < figures.prt.size(); ++i) {
        // Words 0 and 255 are the rails, which a receiver reads as telemetry lost; the words round
        // to the nearest, so a PRT half a word inside them still reads a word of its own.
        double lowest =
            products::prtTemperature(figures.prt[i], products::countOfWord(0.5)) - kPrtSpread[i];
        double highest =
            products::prtTemperature(figures.prt[i], products::countOfWord(254.5)) - kPrtSpread[i];
        range.coldest = std::max(range.coldest, lowest);
        range.warmest = std::min(range.warmest, highest);
    }
    return range;
}

Instrument makeInstrument(const products::SatelliteFigures& figures,
                          const std::array<products::Sensor, 2>& sensors, double blackbodyKelvin) {
    Instrument instrument;
    std::array<double, 4> prtCounts{};
    for (std::size_t i = 0; i < prtCounts.size(); ++i) {
        instrument.prtWords[i] =
            wholeWord(products::prtCount(figures.prt[i], blackbodyKelvin + kPrtSpread[i]));
        prtCounts[i] = products::countOfWord(instrument.prtWords[i]);
    }
    instrument.blackbodyKelvin = products::blackbodyTemperature(figures, prtCounts);
    for (std::size_t c = 0; c < 2; ++c) {
        InstrumentChannel& channel = instrument.channels[c];
        channel.sensor = sensors[c];
        channel.levels = apt::staircaseLevels();
        for (std::size_t prt = 0; prt < 4; ++prt)
            channel.levels.wedges[9 + prt] = instrument.prtWords[prt];
        channel.levels.wedges[13] = kPatchWord;
        channel.levels.wedges[15] = apt::wedgeLevel(products::idWedgeOf(channel.sensor));
        if (!products::isThermal(channel.sensor)) {
            channel.levels.space = wholeWord(kVisibleDarkCount);
            channel.levels.wedges[14] = channel.levels.space;
            continue;
        }
        const products::ThermalBand& band = products::thermalBand(figures, channel.sensor);
        double blackbodyRadiance = products::bandRadiance(band, instrument.blackbodyKelvin);
        double countsPerRadiance = (kThermalSpaceCount - kHotSceneCount) /
                                   (products::bandRadiance(band, kHotScene) - band.spaceRadiance);
        uint8_t backScan = wholeWord(kThermalSpaceCount -
                                     countsPerRadiance * (blackbodyRadiance - band.spaceRadiance));
        channel.levels.space = wholeWord(kThermalSpaceCount);
        channel.levels.wedges[14] = backScan;
        channel.thermal = products::calibrateThermal(band, instrument.blackbodyKelvin,
                                                     products::countOfWord(channel.levels.space),
                                                     products::countOfWord(backScan));
    }
    return instrument;
}

uint8_t wordOfTemperature(const InstrumentChannel& channel, double kelvin) {
    return wholeWord(products::sceneCount(*channel.thermal, kelvin));
}

double temperatureOfWord(const InstrumentChannel& channel, uint8_t word) {
    return products::sceneTemperature(*channel.thermal, products::countOfWord(word));
}

} // namespace synth

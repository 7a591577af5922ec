/*
 * Converts between temperatures and the words that a channel sends, by the calibration in its
 * InstrumentChannel. sceneWords goes from a grey picture to words, and truthInKelvin reads the
 * words of a true picture back as kelvin.
 */
#include "synth/thermal_scene.h"

#include <array>

#include "apt/apt_format.h"

using images::GreyPicture;

namespace synth {

GreyPicture sceneWords(const GreyPicture& temperatures, double coldestKelvin, double warmestKelvin,
                       const InstrumentChannel& channel) {
    std::array<uint8_t, 256> wordOfGrey{};
    for (std::size_t grey = 0; grey < wordOfGrey.size(); ++grey) {
        // Grey 0 is the coldest and 255 the warmest: from 230 to 320 K, grey 51 stands for 230 +
        // 90 * 51 / 255 = 248 K.
        double kelvin =
            coldestKelvin + (warmestKelvin - coldestKelvin) * static_cast<double>(grey) / 255.0;
        wordOfGrey[grey] = wordOfTemperature(channel, kelvin);
    }
    GreyPicture words = temperatures;
    for (uint8_t& pixel : words.pixels) pixel = wordOfGrey[pixel];
    return words;
}

products::TemperatureTable truthInKelvin(const GreyPicture& truth, const Instrument& instrument) {
    products::TemperatureTable table;
    table.lines = truth.height;
    for (const InstrumentChannel& channel : instrument.channels)
        table.width += channel.thermal ? apt::kImageWords : 0;
    table.kelvin.reserve(static_cast<std::size_t>(table.width) *
                         static_cast<std::size_t>(table.lines));
    // Values go in line by line, channel A's before B's, to match `table.width`. A channel that is
    // not thermal adds no columns.
    for (int y = 0; y < truth.height; ++y) {
        for (std::size_t c = 0; c < instrument.channels.size(); ++c) {
            const InstrumentChannel& channel = instrument.channels[c];
            if (!channel.thermal) continue;
            const uint8_t* words =
                truth.row(y) + (c == 0 ? apt::kChannelA.image : apt::kChannelB.image);
            for (int x = 0; x < apt::kImageWords; ++x)
                table.kelvin.push_back(temperatureOfWord(channel, words[x]));
        }
    }
    return table;
}

} // namespace synth

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/sample_formats.h"
#include "products/satellite.h"

enum class RecordingFormat { Bin, Wav, Voc };

// Everything tulma-synth is told on its command line.
struct SynthSettings {
    std::string output;    // the recording; its extension picks the format
    RecordingFormat format = RecordingFormat::Wav;
    std::string truthName; // the true picture; empty: beside the recording
    std::string imageA;    // empty: the built-in test card
    std::string imageB;    // empty: the picture of channel A (or the card's negative)
    // Scenes in kelvin for a thermal channel: a picture whose greys span the temperature range.
    std::string temperatureA, temperatureB;
    double coldestKelvin = 230.0, warmestKelvin = 320.0;

    // The instrument: whose calibration figures, which sensors the channels carry, and how
    // warm its black body is.
    products::Satellite satellite = products::Satellite::Noaa19;
    bool kelvinTruth = false; // write the truth in kelvin: asked for by --satellite or a thermal option
    std::array<products::Sensor, 2> sensors = {products::Sensor::Ch2, products::Sensor::Ch4};
    double blackbodyKelvin = 290.0;
    std::string truthKelvinName; // empty: beside the recording, when the satellite is given

    double sampleRate = 9600.0;
    long lines = 0;        // 0: the picture's height, or 128 lines of the test card
    bool zeroCentred = false;
    long blockSamples = 0; // 0: 32762 for .VOC, 32768 for .WAV and .BIN
    int lostEven = 0;      // samples lost after each even-numbered block (the first is 0)
    int lostOdd = 0;
    double phaseDegrees = 0.0;
    std::optional<double> snrDb;
    double clockPpm = 0.0; // the recorder's clock runs this much fast
    uint64_t seed = 1;
};

inline constexpr long kDefaultCardLines = 128;
inline constexpr long kVocDefaultBlock = sample_formats::kVocBlockSamples;
inline constexpr long kFixedBlock = sample_formats::kFixedBlockSamples; // what tulma reads at a time from .WAV and .BIN

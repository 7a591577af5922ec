#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/sample_formats.h"
#include "images/grey_picture.h"
#include "products/satellite.h"
#include "synth/iq_modulation.h"

namespace synth {

enum class RecordingFormat { Bin, Wav, Voc };

// Everything tulma-synth is told on its command line.
struct SynthSettings {
    std::string output;                            // the recording, "-" for standard output
    RecordingFormat format = RecordingFormat::Wav; // --format, or else the output's extension
    std::string truthName; // the true picture; empty only when the recording goes to standard
                           // output and no --truth is given: then none is written
    std::string imageA;    // empty: the built-in test card; "-": standard input
    std::string imageB;    // empty: the picture of channel A (or the card's negative)
    // Scenes in kelvin for a thermal channel: a picture whose greys span the temperature range.
    std::string temperatureA, temperatureB;
    double coldestKelvin = 230.0, warmestKelvin = 320.0;

    // The instrument: whose calibration figures, which sensors the channels carry, and how
    // warm its black body is.
    products::Satellite satellite = products::Satellite::Noaa19;
    bool kelvinTruth =
        false; // write the truth in kelvin: asked for by --satellite or a thermal option
    // Where a run without it would have found its truth in kelvin (beside the recording): that
    // of an earlier run is removed with the new outputs put in place, so that none is left that
    // does not belong to the recording beside it.
    std::string earlierKelvinTruth;
    std::array<products::Sensor, 2> sensors = {products::Sensor::Ch2, products::Sensor::Ch4};
    double blackbodyKelvin = 290.0;
    std::string truthKelvinName; // empty: beside the recording, when the satellite is given

    // A pass over the Earth (--tle, --start): the scene under the scan of the satellite's orbit,
    // its minute markers on the whole minutes, and where every word lies beside the recording.
    std::string elementFile;
    std::optional<double> startSeconds; // UTC of the first line, seconds since 1970
    bool attitudeNone = false;          // an ideal instrument and clock
    std::string truthGeoName;           // empty: beside the recording, for a pass over the Earth

    double sampleRate = 9600.0;
    long lines = 0; // 0: the picture's height, or 128 lines of the test card
    bool zeroCentred = false;
    long blockSamples = 0; // 0: 32762 for .VOC, 32768 for .WAV and .BIN
    int lostEven = 0;      // samples lost after each even-numbered block (the first is 0)
    int lostOdd = 0;
    double phaseDegrees = 0.0;
    std::optional<double> snrDb;
    double clockPpm = 0.0;      // the recorder's clock runs this much fast
    double clockPpmDrift = 0.0; // and its error moves by this much more over the recording
    uint64_t seed = 1;
    // --iq: a radio's baseband recording of the FM carrier instead of the audio (--iq-rate,
    // --doppler, --iq-offset, --cn0); the output's .wav makes it a two-channel WAV.
    std::optional<IqModulation> iq;
};

inline constexpr long kDefaultCardLines = 128;
// The longest recording: --lines, --seconds and the height of a picture stay within it.
inline constexpr long kLargestLines = 20000;
// The largest picture read for a channel: a photograph of some 8000 x 8000 pixels fits.
inline constexpr images::PictureLimits kChannelPictureLimits{1 << 16, kLargestLines, 1L << 26};
// --phase beyond this many degrees either way is refused: reduced modulo 360 it would have
// lost the fraction that the user gave.
inline constexpr double kLargestPhase = 1e6;
// A clock error of a tenth or more would leave no APT line recognisable.
inline constexpr double kLargestPpm = 100000;
inline constexpr long kVocDefaultBlock = sample_formats::kVocBlockSamples;
inline constexpr long kFixedBlock =
    sample_formats::kFixedBlockSamples; // what tulma reads at a time from .WAV and .BIN

} // namespace synth

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/sample_formats.h"

enum class RecordingFormat { Bin, Wav, Voc };

// Everything tulma-synth is told on its command line.
struct SynthSettings {
    std::string output;    // the recording; its extension picks the format
    RecordingFormat format = RecordingFormat::Wav;
    std::string truthName; // the true picture; empty: beside the recording
    std::string imageA;    // empty: the built-in test card
    std::string imageB;    // empty: the picture of channel A (or the card's negative)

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

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/channel_choice.h"
#include "decode/picture_step.h"

// Everything tulma-decode is told on its command line.
struct DecodeSettings {
    std::vector<std::string> recordings;  // in the order given; "-" is standard input
    std::vector<std::string> tulmaOptions; // "/C+0", "/S300", ...: tulma's own, in their order
    std::string output;       // -o: the picture of the one recording
    std::string outputFolder; // --output-dir: where every picture goes
    ChannelChoice channel = ChannelChoice::Mix; // --channel: the signal of a stereo recording
    PictureHalf half = PictureHalf::Both;       // --channel-image
    std::optional<double> sampleRate;           // --rate: what the recording was made at
    unsigned jobs = 0;   // -j; 0: one per processor
    bool quiet = false;  // nothing but errors
    bool raw = false;    // --raw: the demodulated stream too, beside each picture
};

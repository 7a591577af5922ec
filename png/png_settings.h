#pragma once

#include <string>

#include "lines/channel_select.h"

// Everything tulma-png is told on its command line.
struct PngSettings {
    std::string input;  // tulma's raw output
    std::string output; // the PNG
    int width = 0;      // --width; 0 when not given
    bool findLines = false; // --auto
    bool apt = false;
    bool normalize = false;
    ChannelImage channel = ChannelImage::Both;
    bool channelGiven = false;
    std::string tulmaArguments = "recording.wav"; // how tulma ran: its start values for .WAV
    bool tulmaGiven = false;                       // false: those start values are assumed
    long vocBlockSamples = 32762;

    int lineWidth() const { return width > 0 ? width : 4800; }
};

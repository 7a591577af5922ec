#pragma once

#include "apt/apt_format.h"
#include "images/grey_picture.h"

// An adaptive (local) Wiener filter over the picture words of both channels of a picture of
// 2080-word APT lines: each word moves towards the mean of the words around it by the share of
// their spread that the noise explains, so that flat ground is smoothed and an edge, whose spread
// stands far above the noise, keeps its word. Syncs, spaces and telemetry are left as they are.
namespace denoise {

struct WienerSettings {
    double noiseVariance = 0; // grey levels squared
    int radius = 1;           // the window is (2 radius + 1) words square
};

void filterPictureWords(images::GreyPicture& aptPicture, const WienerSettings& settings);
// The same over the picture words of one channel, whose layout `channel` gives.
void filterChannelWords(images::GreyPicture& aptPicture, const apt::ChannelLayout& channel,
                        const WienerSettings& settings);

} // namespace denoise

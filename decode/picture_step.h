#pragma once

#include <string>

#include "apt/grey_picture.h"

// Which part of each 2080-word line the picture keeps.
enum class PictureHalf { A, B, Both };

struct PictureSettings {
    PictureHalf half = PictureHalf::Both;
};

struct FinishedPicture {
    GreyPicture picture;
    std::string contrast; // what the contrast was taken from, for the report
};

// The picture made from the straight lines of a recording, 2080 words each: the contrast
// stretched from the telemetry wedges when a frame is in it (otherwise from the 1st and 99th
// percentiles), then the half of each line that is asked for. One call, so that what a picture
// becomes is decided in one place.
FinishedPicture finishPicture(GreyPicture words, const PictureSettings& settings);

#pragma once

#include <string>

#include "apt/grey_picture.h"

// Stretches the contrast so that black and white fill 0 .. 255. A picture of 2080-word lines
// takes black and white from each channel's telemetry wedges where they are found; otherwise
// (or without the APT layout) the 1st and 99th percentiles of the picture serve.
struct ContrastStretch {
    bool fromWedges = false;
    double black = 0;
    double white = 255;
};

ContrastStretch stretchContrast(GreyPicture& picture, bool aptLayout);

// What the stretch was taken from, for the user.
std::string describeStretch(const ContrastStretch& stretch);

#pragma once

#include <optional>

#include "apt/apt_format.h"
#include "apt/grey_picture.h"

// The levels that a channel's telemetry wedges show in a picture of 2080-word lines: zero
// modulation (wedge 9) is black, wedge 8 full white. Found only when wedges 1 to 9 of one frame
// are all in the picture and step as they should.
struct WedgeLevels {
    double black = 0;
    double white = 255;
    int firstLine = 0; // where the frame's wedge 1 begins (may be before the picture)
};

[[nodiscard]] std::optional<WedgeLevels> findWedges(const GreyPicture& aptPicture, apt::Channel channel);

#pragma once

#include "images/grey_picture.h"

namespace products {

// Stretches the columns [from, to) of a picture so that its 1st and 99th percentiles become 0
// and 255: the contrast when no telemetry tells black and white.
struct PercentileStretch {
    double black = 0;
    double white = 255;
};

PercentileStretch stretchPercentiles(images::GreyPicture& picture, int from, int to);
inline PercentileStretch stretchPercentiles(images::GreyPicture& picture) {
    return stretchPercentiles(picture, 0, picture.width);
}

} // namespace products

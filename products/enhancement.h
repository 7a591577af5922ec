#pragma once

#include "images/grey_picture.h"

// Contrast for the eye, on the picture words of a picture of 2080-word lines only: sync, space
// and telemetry keep their levels, so the picture can still be measured afterwards.
namespace products {

// Histogram equalisation, each channel by its own histogram.
void equalizeChannels(images::GreyPicture& aptPicture);

// out = 255 (in / 255)^(1 / gamma): a gamma above 1 brightens the dark parts.
void applyGamma(images::GreyPicture& aptPicture, double gamma);

} // namespace products

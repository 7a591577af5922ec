#pragma once

#include "images/colour_picture.h"

// Colours made from formulas in a perceptual colour space (Oklab), so that equal steps of what
// they show look like equal steps.
namespace products {

// The temperature scale: 0 (coldest) to 1 (warmest) from dark violet through blue, teal and green
// to a light yellow; the lightness rises evenly, so the order still reads in grey.
images::ColourPicture::Colour temperatureColour(double share);

// The false-colour composite of a visible brightness and a coldness (each 0..1): dark ground is
// sea blue, brighter warm ground green to tan land, bright or cold cloud white.
images::ColourPicture::Colour compositeColour(double visible, double coldness);

} // namespace products

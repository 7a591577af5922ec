#pragma once

#include "apt/grey_picture.h"

// The true picture of a transmission: `lines` lines of 2080 words, channel A's image from
// `imageA` and B's from `imageB` (both 909 words wide, repeated from the top when shorter).
GreyPicture composeTransmission(const GreyPicture& imageA, const GreyPicture& imageB, long lines);

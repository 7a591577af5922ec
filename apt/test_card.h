#pragma once

#include "images/grey_picture.h"

// The built-in test card, `width` words by `height` lines: grey steps along the bottom, a grid
// and circles on a dark ground, so that a person sees at a glance whether the lines stand
// straight and how the contrast came through. The negative variant serves as the second channel.
images::GreyPicture makeTestCard(int width, int height, bool negative = false);

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "apt/grey_picture.h"

// Cuts the stream into lines that begin at `starts` and are `period` pixels long, and brings
// each to `width` values, each the mean of the stream over the middle of its share of the line
// (pixel i stands for the span [i, i + 1)). Parts of a line outside the stream take the
// nearest pixel.
GreyPicture resampleLines(std::span<const uint8_t> pixels, const std::vector<double>& starts,
                          double period, int width);

// Lines of exactly `width` pixels, one after another from the first pixel; a last, partial line
// is left out.
GreyPicture cutLines(std::span<const uint8_t> pixels, int width);

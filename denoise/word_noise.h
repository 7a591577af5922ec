#pragma once

#include <optional>

#include "images/grey_picture.h"

// The noise of a picture of 2080-word APT lines, in grey levels: the spread of each line's
// space words (47 in each channel, sent at one level) about their own median, taken robustly
// (the median absolute deviation) and then the median over the lines, so that the minute
// markers of a few lines and the edges do not count. Nothing when the picture is not of APT lines.
namespace denoise {

[[nodiscard]] std::optional<double> wordNoise(const images::GreyPicture& aptPicture);

} // namespace denoise

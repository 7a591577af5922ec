#pragma once

#include <optional>
#include <string_view>

#include "images/grey_picture.h"

namespace products {

enum class PictureHalf { A, B, Both };

// "a" or "A", "b" or "B", "both": as the tools' options name a half of the line.
std::optional<PictureHalf> parsePictureHalf(std::string_view text);

// The half of each 2080-word line that carries the chosen channel (its sync, space, picture
// and telemetry), or the whole line for both.
images::GreyPicture selectChannel(const images::GreyPicture& aptPicture, PictureHalf channel);

} // namespace products

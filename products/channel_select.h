#pragma once

#include "apt/grey_picture.h"

namespace products {

enum class ChannelChoice { A, B, Both };

// The half of each 2080-word line that carries the chosen channel (its sync, space, picture
// and telemetry), or the whole line for both.
GreyPicture selectChannel(const GreyPicture& aptPicture, ChannelChoice channel);

} // namespace products

#pragma once

#include "images/grey_picture.h"

namespace synth {

// A picture brought to the width of one channel's image (909 words): each row is resampled
// across by averaging, its height kept. Lines beyond the height start again from the top.
images::GreyPicture fitToChannel(const images::GreyPicture& picture);

} // namespace synth

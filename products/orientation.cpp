/*
 * Applies an orientation to the pixels in place, reversing the rows first and then, channel by
 * channel, the image words.
 */
#include "products/orientation.h"

#include "apt/apt_format.h"

using images::GreyPicture;

namespace products {

void orientAptPicture(GreyPicture& aptPicture, Orientation orientation) {
    auto width = static_cast<std::size_t>(aptPicture.width);
    // Whole rows move, so sync and telemetry stay with their line.
    if (orientation.flipsLines()) reverseRows(aptPicture.pixels, width);
    if (orientation.mirrorsWords()) {
        for (int image : {apt::kChannelA.image, apt::kChannelB.image}) {
            reverseWithinRows(aptPicture.pixels, width, static_cast<std::size_t>(image),
                              apt::kImageWords);
        }
    }
}

} // namespace products

#include "products/channel_select.h"

#include <algorithm>

#include "apt/apt_format.h"

using images::GreyPicture;
using images::makePicture;

namespace products {

std::optional<PictureHalf> parsePictureHalf(std::string_view text) {
    if (text == "a" || text == "A") return PictureHalf::A;
    if (text == "b" || text == "B") return PictureHalf::B;
    if (text == "both") return PictureHalf::Both;
    return std::nullopt;
}

GreyPicture selectChannel(const GreyPicture& aptPicture, PictureHalf channel) {
    if (channel == PictureHalf::Both) return aptPicture;
    int from = channel == PictureHalf::A ? apt::kChannelA.sync : apt::kChannelB.sync;
    GreyPicture half = makePicture(apt::kChannelWords, aptPicture.height);
    for (int y = 0; y < aptPicture.height; ++y)
        std::copy_n(aptPicture.row(y) + from, apt::kChannelWords, half.row(y));
    return half;
}

} // namespace products

#include "products/channel_select.h"

#include <algorithm>

#include "apt/apt_format.h"

namespace products {

std::optional<ChannelChoice> parseChannelChoice(std::string_view text) {
    if (text == "a" || text == "A") return ChannelChoice::A;
    if (text == "b" || text == "B") return ChannelChoice::B;
    if (text == "both") return ChannelChoice::Both;
    return std::nullopt;
}

GreyPicture selectChannel(const GreyPicture& aptPicture, ChannelChoice channel) {
    if (channel == ChannelChoice::Both) return aptPicture;
    int from = channel == ChannelChoice::A ? apt::kChannelA.sync : apt::kChannelB.sync;
    GreyPicture half = makePicture(apt::kChannelWords, aptPicture.height);
    for (int y = 0; y < aptPicture.height; ++y) std::copy_n(aptPicture.row(y) + from, apt::kChannelWords, half.row(y));
    return half;
}

} // namespace products

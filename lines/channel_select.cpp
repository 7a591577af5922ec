#include "lines/channel_select.h"

#include <algorithm>

#include "apt/apt_format.h"

GreyPicture selectChannel(const GreyPicture& aptPicture, ChannelImage channel) {
    if (channel == ChannelImage::Both) return aptPicture;
    int from = channel == ChannelImage::A ? apt::kChannelA.sync : apt::kChannelB.sync;
    GreyPicture half = makePicture(apt::kChannelWords, aptPicture.height);
    for (int y = 0; y < aptPicture.height; ++y) std::copy_n(aptPicture.row(y) + from, apt::kChannelWords, half.row(y));
    return half;
}

#include "decode/picture_step.h"

#include "png/channel_select.h"
#include "png/contrast.h"

namespace {

ChannelChoice halfOf(PictureHalf half) {
    switch (half) {
    case PictureHalf::A: return ChannelChoice::A;
    case PictureHalf::B: return ChannelChoice::B;
    case PictureHalf::Both: break;
    }
    return ChannelChoice::Both;
}

} // namespace

FinishedPicture finishPicture(GreyPicture words, const PictureSettings& settings) {
    FinishedPicture finished;
    finished.contrast = describeStretch(stretchContrast(words, true));
    finished.picture = selectChannel(words, halfOf(settings.half));
    return finished;
}

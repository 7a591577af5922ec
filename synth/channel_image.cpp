#include "synth/channel_image.h"

#include <algorithm>
#include <cmath>

#include "apt/apt_format.h"

using images::GreyPicture;
using images::makePicture;

namespace synth {

GreyPicture fitToChannel(const GreyPicture& picture) {
    if (picture.width == apt::kImageWords) return picture;
    GreyPicture fitted = makePicture(apt::kImageWords, picture.height);
    double step = static_cast<double>(picture.width) / apt::kImageWords;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* from = picture.row(y);
        uint8_t* to = fitted.row(y);
        for (int x = 0; x < apt::kImageWords; ++x) {
            // The area of the source row under this word, so that a narrower picture is
            // stretched and a wider one averaged.
            double begin = x * step, end = (x + 1) * step, sum = 0;
            for (int i = static_cast<int>(begin); i < picture.width && i < end; ++i) {
                double overlap = std::min<double>(end, i + 1) - std::max<double>(begin, i);
                sum += overlap * from[i];
            }
            to[x] = static_cast<uint8_t>(std::lround(std::clamp(sum / step, 0.0, 255.0)));
        }
    }
    return fitted;
}

} // namespace synth

#include "apt/test_card.h"

#include <algorithm>
#include <cmath>

using images::GreyPicture;
using images::makePicture;

namespace {

constexpr int kGreySteps = 11;
constexpr int kGridSpacing = 64;
constexpr uint8_t kGround = 48;
constexpr uint8_t kGridLevel = 230;
constexpr uint8_t kRingLevel = 255;

} // namespace

GreyPicture makeTestCard(int width, int height, bool negative) {
    GreyPicture card = makePicture(width, height, kGround);
    int stepsTop = height - std::max(4, height / 5);
    double centreY = stepsTop / 2.0;
    double bigRadius = std::max(3.0, 0.45 * std::min(stepsTop, width / 3));
    struct Ring {
        double x, y, radius;
    };
    const Ring rings[] = {
        {width / 2.0, centreY, bigRadius},
        {width / 6.0, centreY, bigRadius * 0.6},
        {width * 5 / 6.0, centreY, bigRadius * 0.6},
        {width / 2.0, centreY, bigRadius * 0.35},
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = card.row(y);
        for (int x = 0; x < width; ++x) {
            uint8_t level = kGround;
            if (y >= stepsTop) {
                int step = x * kGreySteps / width;
                level = static_cast<uint8_t>(255 * step / (kGreySteps - 1));
            } else {
                // Grid lines three words wide across, two lines high down.
                if (x % kGridSpacing < 3 || y % (kGridSpacing / 2) < 2) level = kGridLevel;
                for (const Ring& ring : rings) {
                    double distance = std::hypot(x + 0.5 - ring.x, y + 0.5 - ring.y);
                    if (std::abs(distance - ring.radius) < 2.5) level = kRingLevel;
                }
                // A slanted bar of mid grey from corner to corner shows any bend of the lines.
                double along = stepsTop > 1 ? static_cast<double>(y) / (stepsTop - 1) : 0.0;
                if (std::abs(x - along * (width - 1)) < 4) level = 140;
            }
            row[x] = negative ? static_cast<uint8_t>(255 - level) : level;
        }
    }
    return card;
}

#include "lines/contrast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "apt/apt_format.h"
#include "lines/telemetry_wedges.h"

namespace {

void stretchColumns(GreyPicture& picture, int from, int to, double black, double white) {
    double range = std::max(1.0, white - black);
    std::array<uint8_t, 256> stretched{};
    for (int level = 0; level < 256; ++level) {
        stretched[static_cast<std::size_t>(level)] =
            static_cast<uint8_t>(std::lround(std::clamp((level - black) * 255.0 / range, 0.0, 255.0)));
    }
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = picture.row(y);
        for (int x = from; x < to; ++x) row[x] = stretched[row[x]];
    }
}

ContrastStretch percentiles(const GreyPicture& picture) {
    std::array<long, 256> histogram{};
    for (uint8_t pixel : picture.pixels) histogram[pixel]++;
    auto total = static_cast<long>(picture.pixels.size());
    auto level = [&](double share) {
        long wanted = static_cast<long>(share * static_cast<double>(total)), seen = 0;
        for (int value = 0; value < 256; ++value) {
            seen += histogram[static_cast<std::size_t>(value)];
            if (seen > wanted) return value;
        }
        return 255;
    };
    return {false, static_cast<double>(level(0.01)), static_cast<double>(level(0.99))};
}

} // namespace

ContrastStretch stretchContrast(GreyPicture& picture, bool aptLayout) {
    if (picture.pixels.empty()) return {};
    if (aptLayout && picture.width == apt::kWordsPerLine) {
        auto a = findWedges(picture, apt::Channel::A);
        auto b = findWedges(picture, apt::Channel::B);
        if (a || b) {
            // A channel whose wedges were not seen borrows the other's.
            WedgeLevels levelsA = a ? *a : *b, levelsB = b ? *b : *a;
            stretchColumns(picture, 0, apt::kChannelB.sync, levelsA.black, levelsA.white);
            stretchColumns(picture, apt::kChannelB.sync, apt::kWordsPerLine, levelsB.black, levelsB.white);
            return {true, levelsA.black, levelsA.white};
        }
    }
    ContrastStretch stretch = percentiles(picture);
    stretchColumns(picture, 0, picture.width, stretch.black, stretch.white);
    return stretch;
}

std::string describeStretch(const ContrastStretch& stretch) {
    char text[128];
    std::snprintf(text, sizeof text, "contrast: from the %s, black %.1f, white %.1f",
                  stretch.fromWedges ? "telemetry wedges" : "1st and 99th percentiles", stretch.black, stretch.white);
    return text;
}

/*
 * Counts the grey levels in a range of columns, reads two percentiles from the counts and rescales
 * those columns in place, returning the levels used.
 */
#include "products/percentile_stretch.h"

#include <algorithm>
#include <array>
#include <cmath>

using images::GreyPicture;

namespace products {

PercentileStretch stretchPercentiles(GreyPicture& picture, int from, int to) {
    std::array<long, 256> histogram{};
    long total = 0;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.row(y);
        for (int x = from; x < to; ++x) histogram[row[x]]++;
        total += to - from;
    }
    auto level = [&](double share) {
        // Of 1000 words, a share of 0.01 wants 10, so the level holding the 11th darkest is
        // returned.
        long wanted = static_cast<long>(share * static_cast<double>(total)), seen = 0;
        for (int value = 0; value < 256; ++value) {
            seen += histogram[static_cast<std::size_t>(value)];
            if (seen > wanted) return value;
        }
        return 255;
    };
    PercentileStretch stretch{static_cast<double>(level(0.01)), static_cast<double>(level(0.99))};
    // Equal percentiles, as in a flat picture, would otherwise divide by zero.
    double range = std::max(1.0, stretch.white - stretch.black);
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = picture.row(y);
        for (int x = from; x < to; ++x) {
            // With black 50 and white 150, level 100 gives 127.5, stored as 128.
            row[x] = static_cast<uint8_t>(
                std::lround(std::clamp((row[x] - stretch.black) * 255.0 / range, 0.0, 255.0)));
        }
    }
    return stretch;
}

} // namespace products

/*
 * Finds the value at a fractional line and word by blending the four picture samples around it.
 * The line and word become a column and row, then four indices with weights, which are applied to
 * bytes or to values. Indices are not checked against the data, so `samplable` must hold for the
 * layout and the data must fill it.
 */
#include "maps/map_picture.h"

#include "geo/scan_words.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maps {
namespace {

// Where a word of the pass lies in a product's picture: fractional column and row.
struct Spot {
    double column;
    double row;
};

Spot spotOf(const geo::PictureLayout& layout, int channel, double line, double word) {
    const int rows = layout.rows;
    line = std::clamp(line, 0.0, static_cast<double>(rows - 1));
    word = std::clamp(word, 0.0, static_cast<double>(geo::kChannelWords - 1));
    const double row = layout.linesReversed ? (rows - 1) - line : line;
    const double column = layout.imageStarts[static_cast<std::size_t>(channel)] +
                          (layout.wordsReversed ? (geo::kChannelWords - 1) - word : word);
    return {column, row};
}

struct Blend {
    std::size_t at[4];
    double weight[4];
};

Blend blendAt(const geo::PictureLayout& layout, Spot spot) {
    // Stops one short of the last column so that `column + 1` exists. At column 1999 of 2000 the
    // base is 1998 and `u` is 1, giving the last column all the weight. A picture of one row uses
    // row 0 twice.
    const int column = std::min(static_cast<int>(spot.column), layout.width - 2);
    const int row = std::min(static_cast<int>(spot.row), std::max(0, layout.rows - 2));
    const int nextRow = std::min(row + 1, layout.rows - 1);
    const double u = std::clamp(spot.column - column, 0.0, 1.0);
    const double v = std::clamp(spot.row - row, 0.0, 1.0);
    const auto index = [&](int y, int x) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width) +
               static_cast<std::size_t>(x);
    };
    // Weights stand in the order of the indices and add up to 1: column 10.25, row 4.5 gives
    // 0.375, 0.125, 0.375, 0.125.
    return {{index(row, column), index(row, column + 1), index(nextRow, column),
             index(nextRow, column + 1)},
            {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v}};
}

} // namespace

bool samplable(const geo::PictureLayout& layout) { return layout.rows >= 1 && layout.width >= 2; }

void sampleWords(const WordPicture& picture, float line, float word, uint8_t* into) {
    const geo::PictureLayout& layout = picture.layout;
    const Blend blend = blendAt(layout, spotOf(layout, picture.channel, line, word));
    const int components = picture.components;
    for (int k = 0; k < components; ++k) {
        double value = 0.0;
        for (int j = 0; j < 4; ++j)
            value += blend.weight[j] * picture.pixels[blend.at[j] * components + k];
        into[k] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
    }
}

float sampleValue(std::span<const double> values, const geo::PictureLayout& layout, float line,
                  float word) {
    const Blend blend = blendAt(layout, spotOf(layout, 0, line, word));
    double value = 0.0, weights = 0.0;
    for (int j = 0; j < 4; ++j) {
        const double v = values[blend.at[j]];
        if (std::isnan(v) || blend.weight[j] == 0.0) continue;
        // With those weights and 280, none, 284, 284, the sum is 247 over 0.875, about 282.3.
        value += blend.weight[j] * v, weights += blend.weight[j];
    }
    // A word without a temperature leaves its share to the words beside it.
    return weights > 0.0 ? static_cast<float>(value / weights)
                         : std::numeric_limits<float>::quiet_NaN();
}

} // namespace maps

#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "images/grey_picture.h"

// Turning a picture the right way up. A northbound pass comes down the screen upside down:
// rotation by 180 degrees puts it right; flip and mirror serve odd recordings.
namespace products {

struct Orientation {
    bool rotate = false; // 180 degrees: flip and mirror together
    bool flip = false;   // top to bottom
    bool mirror = false; // left to right

    bool flipsLines() const { return rotate != flip; }
    bool mirrorsWords() const { return rotate != mirror; }
};

// Any grid of cells, `width` a row: the rows in reverse order, or each row's cells
// [from, from + count) in reverse order.
template <typename Cell>
void reverseRows(std::vector<Cell>& cells, std::size_t width) {
    std::size_t height = width == 0 ? 0 : cells.size() / width;
    for (std::size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom) {
        std::swap_ranges(cells.begin() + static_cast<std::ptrdiff_t>(top * width),
                         cells.begin() + static_cast<std::ptrdiff_t>((top + 1) * width),
                         cells.begin() + static_cast<std::ptrdiff_t>((bottom - 1) * width));
    }
}

template <typename Cell>
void reverseWithinRows(std::vector<Cell>& cells, std::size_t width, std::size_t from,
                       std::size_t count, std::size_t cellSize = 1) {
    std::size_t height = width == 0 ? 0 : cells.size() / (width * cellSize);
    for (std::size_t y = 0; y < height; ++y) {
        auto row = cells.begin() + static_cast<std::ptrdiff_t>(y * width * cellSize);
        for (std::size_t left = from, right = from + count; left + 1 < right; ++left, --right) {
            std::swap_ranges(row + static_cast<std::ptrdiff_t>(left * cellSize),
                             row + static_cast<std::ptrdiff_t>((left + 1) * cellSize),
                             row + static_cast<std::ptrdiff_t>((right - 1) * cellSize));
        }
    }
}

// A picture of 2080-word lines: each channel's picture words turn within the channel's own
// half, while its sync, space and telemetry keep their columns.
void orientAptPicture(images::GreyPicture& aptPicture, Orientation orientation);

// A grid with one channel's picture, `width` cells of `cellSize` values a row.
template <typename Cell>
void orientGrid(std::vector<Cell>& cells, std::size_t width, Orientation orientation,
                std::size_t cellSize = 1) {
    if (orientation.flipsLines()) reverseRows(cells, width * cellSize);
    if (orientation.mirrorsWords()) reverseWithinRows(cells, width, 0, width, cellSize);
}

} // namespace products

#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "images/grey_picture.h"

namespace lines {

// A picture gathered a line at a time as the line finder or the line cutter gives them out.
// A stream of more lines than a picture can hold (INT_MAX) is noted, and the lines beyond are
// not kept.
struct PictureRows {
    images::GreyPicture picture;
    bool tooMany = false;

    // Room for `lines` lines of `width` pixels, set aside before they come so that the picture
    // is not copied as it grows; pages not filled take no memory.
    void reserve(std::size_t lines, int width) {
        picture.pixels.reserve(lines * static_cast<std::size_t>(width));
    }

    void add(std::span<const uint8_t> row) {
        if (picture.height == INT_MAX) {
            tooMany = true;
            return;
        }
        picture.width = static_cast<int>(row.size());
        picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
        ++picture.height;
    }
};

} // namespace lines

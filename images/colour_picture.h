#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace images {

// An 8-bit RGB picture, row after row, three bytes a pixel.
struct ColourPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    using Colour = std::array<uint8_t, 3>;

    uint8_t* at(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) *
                                   3;
    }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) *
                                   3;
    }
    void set(int x, int y, Colour colour) {
        uint8_t* p = at(x, y);
        p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
    }
};

inline ColourPicture makeColourPicture(int width, int height,
                                       ColourPicture::Colour fill = {0, 0, 0}) {
    ColourPicture picture{width, height,
                          std::vector<uint8_t>(static_cast<std::size_t>(width) *
                                               static_cast<std::size_t>(height) * 3)};
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
        picture.pixels[i] = fill[0], picture.pixels[i + 1] = fill[1],
        picture.pixels[i + 2] = fill[2];
    }
    return picture;
}

} // namespace images

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace images {

// An 8-bit greyscale picture, row after row.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    uint8_t* row(int y) {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    const uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

inline GreyPicture makePicture(int width, int height, uint8_t fill = 0) {
    return {width, height,
            std::vector<uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                 fill)};
}

// The largest picture a reader takes, checked against the size a file declares before any
// memory is set aside for it.
struct PictureLimits {
    long width = 0;
    long height = 0;
    long pixels = 0; // width x height
};

// Whether a picture of the declared size is within the limits.
inline bool withinLimits(long width, long height, const PictureLimits& limits) {
    return width >= 1 && height >= 1 && width <= limits.width && height <= limits.height &&
           width <= limits.pixels / height;
}

// Why a picture that declares this size is not read.
inline std::string beyondLimits(long width, long height, const PictureLimits& limits) {
    return "it declares " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the " + std::to_string(limits.width) + " x " +
           std::to_string(limits.height) + " (" + std::to_string(limits.pixels) +
           " pixels in all) that are read";
}

} // namespace images

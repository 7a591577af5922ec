#pragma once

#include "geo/map_drawing.h"
#include "maps/map_grid.h"

#include <cstdint>
#include <span>
#include <vector>

// A pass's picture words resampled onto a map: each cell takes the words about the point its
// centre sees, bilinear in lines and words; a cell the pass does not see is transparent.
namespace maps {

// A product's picture: grey (1 component) or RGB (3), with where a channel's words lie in it.
struct WordPicture {
    std::span<const uint8_t> pixels;
    int components = 1;
    geo::PictureLayout layout;
    int channel = 0; // which of layout.imageStarts
};

// Grey and alpha (2 components) or RGB and alpha (4), row after row.
struct MapPicture {
    int width = 0;
    int height = 0;
    int components = 2;
    std::vector<uint8_t> pixels;
    uint8_t* at(int x, int y) {
        return pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)) *
                                   static_cast<std::size_t>(components);
    }
};

// Values a cell (temperatures in kelvin): not a number where the pass says nothing.
struct MapValues {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// Whether a picture of this layout has words to sample: a row, and two words in it.
bool samplable(const geo::PictureLayout& layout);

// The words about the point a cell's centre sees (its line and word, as CellLook has them),
// bilinear in lines and words: `picture.components` bytes into `into`.
void sampleWords(const WordPicture& picture, float line, float word, uint8_t* into);

// `values`: a word's value, row after row of `layout.width`, laid out as the layout says; the
// value about the point, not a number where none of the words about it has one.
float sampleValue(std::span<const double> values, const geo::PictureLayout& layout, float line,
                  float word);

} // namespace maps

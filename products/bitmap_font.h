#pragma once

#include <string_view>

#include "images/colour_picture.h"

// A small font of 5 x 7 cells for the labels of a legend: the digits, the minus sign, the
// decimal point, a space, the degree sign and the letters C and K.
namespace products {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphGap = 1; // cells between two glyphs

// The width of `text` in cells at `scale` cells a font cell; characters the font lacks count as
// spaces.
int textWidth(std::string_view text, int scale);

// Draws `text` with its top left corner at (x, y); what falls outside the picture is left out.
// The degree sign is the UTF-8 "\xc2\xb0".
void drawText(images::ColourPicture& picture, int x, int y, std::string_view text, int scale,
              images::ColourPicture::Colour colour);

} // namespace products

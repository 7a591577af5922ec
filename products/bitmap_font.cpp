#include "products/bitmap_font.h"

#include <array>
#include <cstdint>

using images::ColourPicture;

namespace products {

namespace {

// Each glyph is seven rows of five cells, the leftmost cell in the highest of five bits.
struct Glyph {
    char32_t character;
    std::array<uint8_t, kGlyphHeight> rows;
};

constexpr std::array<Glyph, 17> kGlyphs = {{
    {U'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {U'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {U'2', {0b01110, 0b10001, 0b00001, 0b00110, 0b01000, 0b10000, 0b11111}},
    {U'3', {0b11110, 0b00001, 0b00001, 0b01110, 0b00001, 0b00001, 0b11110}},
    {U'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {U'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {U'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {U'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {U'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {U'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {U'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {U'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {U' ', {0, 0, 0, 0, 0, 0, 0}},
    {U'\u00b0', {0b01100, 0b10010, 0b10010, 0b01100, 0b00000, 0b00000, 0b00000}},
    {U'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {U'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {U'+', {0b00000, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0b00000}},
}};

const Glyph& glyphOf(char32_t character) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.character == character) return glyph;
    }
    return glyphOf(U' ');
}

// The characters of a UTF-8 text; only the degree sign needs more than one byte here.
template <typename Visit>
void eachCharacter(std::string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\xc2' && i + 1 < text.size() && text[i + 1] == '\xb0') {
            visit(U'\u00b0');
            ++i;
        } else {
            visit(static_cast<char32_t>(static_cast<unsigned char>(text[i])));
        }
    }
}

} // namespace

int textWidth(std::string_view text, int scale) {
    int glyphs = 0;
    eachCharacter(text, [&](char32_t) { ++glyphs; });
    return glyphs == 0 ? 0 : (glyphs * (kGlyphWidth + kGlyphGap) - kGlyphGap) * scale;
}

void drawText(ColourPicture& picture, int x, int y, std::string_view text, int scale,
              ColourPicture::Colour colour) {
    int left = x;
    eachCharacter(text, [&](char32_t character) {
        const Glyph& glyph = glyphOf(character);
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if ((glyph.rows[static_cast<std::size_t>(row)] >> (kGlyphWidth - 1 - column) & 1) ==
                    0)
                    continue;
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        int px = left + column * scale + dx, py = y + row * scale + dy;
                        if (px >= 0 && py >= 0 && px < picture.width && py < picture.height)
                            picture.set(px, py, colour);
                    }
                }
            }
        }
        left += (kGlyphWidth + kGlyphGap) * scale;
    });
}

} // namespace products

#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apt/colour_picture.h"
#include "apt/grey_picture.h"

// PNG pictures through libpng.
bool looksLikePng(const std::vector<uint8_t>& bytes);

// Any PNG (palette, colour, alpha, 16 bits) comes out as 8-bit grey; nothing, with the reason
// in `error`, when libpng refuses the file.
std::optional<GreyPicture> decodePng(const std::vector<uint8_t>& bytes, std::string& error);

// An 8-bit greyscale PNG.
bool writePng(std::FILE* file, const GreyPicture& picture);
// An 8-bit RGB PNG.
bool writePng(std::FILE* file, const ColourPicture& picture);

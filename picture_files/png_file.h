#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "images/colour_picture.h"
#include "images/grey_picture.h"
#include "outputs/output_file.h"

// PNG pictures through libpng.
inline constexpr std::size_t kPngSignatureBytes = 8;
bool looksLikePng(std::span<const uint8_t> firstBytes);

// Reads a PNG whose first bytes, `firstBytes` (its signature), have been read from `file`
// already. The declared size is held against `limits` before any memory is set aside. Any PNG
// (palette, colour, alpha, 16 bits, interlaced) comes out as 8-bit grey; nothing, with the
// reason in `error`, when libpng refuses the file or its size is beyond the limits.
[[nodiscard]] std::optional<GreyPicture> decodePng(std::span<const uint8_t> firstBytes, std::FILE* file,
                                                   const PictureLimits& limits, std::string& error);

// An 8-bit greyscale PNG of any size PNG allows, compressed by up to `threads` threads at once
// (the file is the same however many). False, with the reason, when it could not be written.
[[nodiscard]] bool writePng(OutputFile& output, const GreyPicture& picture, std::string& error, unsigned threads = 1);
// The same for an 8-bit RGB PNG.
[[nodiscard]] bool writePng(OutputFile& output, const ColourPicture& picture, std::string& error, unsigned threads = 1);
// The same for an 8-bit palette PNG: each pixel of `indices` an entry of `palette` (1 to 256
// of them), one byte a pixel where RGB takes three.
[[nodiscard]] bool writePng(OutputFile& output, const GreyPicture& indices, std::span<const ColourPicture::Colour> palette,
                            std::string& error, unsigned threads = 1);

#pragma once

#include <cstdio>
#include <span>

#include "images/colour_picture.h"
#include "images/grey_picture.h"
#include "outputs/output_file.h"
#include "picture_files/picture_error.h"
#include "result/result.h"

namespace picture_files {

// PNG pictures through libpng.
inline constexpr std::size_t kPngSignatureBytes = 8;
bool looksLikePng(std::span<const uint8_t> firstBytes);

// Reads a PNG whose first bytes, `firstBytes` (its signature), have been read from `file`
// already. The declared size is held against `limits` before any memory is set aside. Any PNG
// (palette, colour, alpha, 16 bits, interlaced) comes out as 8-bit grey; the error says why
// libpng refuses the file or that its size is beyond the limits.
tulma::Result<images::GreyPicture, PictureError> decodePng(std::span<const uint8_t> firstBytes,
                                                           std::FILE* file,
                                                           const images::PictureLimits& limits);

// An 8-bit greyscale PNG of any size PNG allows, compressed by up to `threads` threads at once
// (the file is the same however many); the error says why it could not be written.
tulma::Result<void, PictureError>
writePng(outputs::OutputFile& output, const images::GreyPicture& picture, unsigned threads = 1);
// The same for an 8-bit RGB PNG.
tulma::Result<void, PictureError>
writePng(outputs::OutputFile& output, const images::ColourPicture& picture, unsigned threads = 1);
// The same for an 8-bit palette PNG: each pixel of `indices` an entry of `palette` (1 to 256
// of them), one byte a pixel where RGB takes three.
tulma::Result<void, PictureError> writePng(outputs::OutputFile& output,
                                           const images::GreyPicture& indices,
                                           std::span<const images::ColourPicture::Colour> palette,
                                           unsigned threads = 1);

} // namespace picture_files

#pragma once

#include <cstdio>
#include <span>

#include "images/grey_picture.h"
#include "outputs/output_file.h"
#include "picture_files/picture_error.h"
#include "result/result.h"

namespace picture_files {

// Portable greymap pictures: binary (P5) and plain (P2), 8 or 16 bits a sample.
inline constexpr std::size_t kPgmMagicBytes = 2;
bool looksLikePgm(std::span<const uint8_t> firstBytes);

// Reads a PGM whose first bytes, `firstBytes` (its magic number and perhaps more), have been
// read from `file` already. The declared size is held against `limits`, and in a regular file
// against what the file holds, before any memory is set aside. 16-bit samples are scaled to 8.
tulma::Result<images::GreyPicture, PictureError> decodePgm(std::span<const uint8_t> firstBytes,
                                                           std::FILE* file,
                                                           const images::PictureLimits& limits);

tulma::Result<void, PictureError> writePgm(outputs::OutputFile& output,
                                           const images::GreyPicture& picture);

} // namespace picture_files

#pragma once

#include <string>

#include "images/grey_picture.h"
#include "outputs/output_file.h"
#include "picture_files/picture_error.h"
#include "result/result.h"

namespace picture_files {

// Reads a PNG or PGM picture, told apart by its first bytes, from the file `name` or, for "-",
// from standard input. The error says why when the file cannot be read, is a folder, is
// neither, or declares a size beyond `limits`.
tulma::Result<images::GreyPicture, PictureError> readPicture(const std::string& name,
                                                             const images::PictureLimits& limits);

// True when a picture written under `name` is a PGM: the name ends in .pgm, in any case.
// Every other name, "-" among them, gets a PNG.
bool namesPgm(const std::string& name);

// Writes the picture into `output` as a PGM or a PNG.
tulma::Result<void, PictureError> writePicture(outputs::OutputFile& output,
                                               const images::GreyPicture& picture, bool pgm);

// Opens `name` (refusing one that leads to an input), writes the picture in the format its
// name asks for, and puts it in place. The error's message is the tools' whole message.
tulma::Result<void, PictureError> savePicture(const std::string& name,
                                              const images::GreyPicture& picture);

} // namespace picture_files

#pragma once

#include <optional>
#include <string>

#include "images/grey_picture.h"
#include "outputs/output_file.h"

// Reads a PNG or PGM picture, told apart by its first bytes, from the file `name` or, for "-",
// from standard input. Nothing, with the reason in `error`, when the file cannot be read, is
// a folder, is neither, or declares a size beyond `limits`.
[[nodiscard]] std::optional<GreyPicture> readPicture(const std::string& name, const PictureLimits& limits,
                                                     std::string& error);

// True when a picture written under `name` is a PGM: the name ends in .pgm, in any case.
// Every other name, "-" among them, gets a PNG.
bool namesPgm(const std::string& name);

// Writes the picture into `output` as a PGM or a PNG. False with the reason.
[[nodiscard]] bool writePicture(OutputFile& output, const GreyPicture& picture, bool pgm, std::string& error);

// Opens `name` (refusing one that leads to an input), writes the picture in the format its
// name asks for, and puts it in place. False with the tools' message in `error`.
[[nodiscard]] bool savePicture(const std::string& name, const GreyPicture& picture, std::string& error);

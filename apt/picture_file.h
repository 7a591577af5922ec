#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "apt/grey_picture.h"

// Reads a PNG or PGM picture, told apart by its first bytes. Nothing, with the reason in
// `error`, when the file cannot be read or is neither.
std::optional<GreyPicture> readPicture(const std::filesystem::path& name, std::string& error);

// Writes a PGM when the name ends in .pgm (any case), otherwise a PNG; never half-written
// under its name. Returns an empty text on success, otherwise the reason.
std::string writePicture(const std::filesystem::path& name, const GreyPicture& picture);

#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "apt/grey_picture.h"

// Portable greymap pictures: binary (P5) and plain (P2), 8 or 16 bits a sample.
bool looksLikePgm(const std::vector<uint8_t>& bytes);

// The picture, or nothing with the reason in `error`. 16-bit samples are cut to their high byte.
std::optional<GreyPicture> decodePgm(const std::vector<uint8_t>& bytes, std::string& error);

bool writePgm(std::FILE* file, const GreyPicture& picture);

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "png/png_settings.h"

std::string pngUsage();

// Fills `settings` from the arguments; false with the reason in `error`.
bool readPngCommandLine(PngSettings& settings, std::span<const std::string_view> arguments,
                        std::string& error);

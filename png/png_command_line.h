#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "png/png_settings.h"
#include "result/result.h"
#include "startup/command_line_options.h"

namespace png {

// Why tulma-png's command line cannot be used.
struct PngOptionsError {
    enum class Kind {
        BadOption, // an option unknown, or one of the products' or geography's refused
        BadValue,  // --width, --block or --channel given a value they do not take
        Names,     // not an input and an output name
        Conflict,  // options that do not go together
    };
    Kind kind = Kind::BadOption;
    std::string message; // "bad value for --width: '0' (1 to 1000000 pixels)"
};

std::string pngUsage();

// Fills `settings` from the arguments and tells what was asked.
tulma::Result<startup::ToolRequest, PngOptionsError>
readPngCommandLine(PngSettings& settings, std::span<const std::string_view> arguments);

} // namespace png

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "decode/decode_settings.h"
#include "result/result.h"
#include "startup/command_line_options.h"

namespace decode {

std::string decodeUsage();

// Whether an argument is one of tulma's options rather than a recording: '/', one of tulma's
// letters E, O, C, F, S, I or Z in either case, and no other '/' ("/C+0", "/s300", "/I"). An
// absolute path has a second '/' ("/home/me/pass.wav"); a recording in the root folder whose
// name begins with one of those letters is named "//Ceres.wav", or after "--".
bool isTulmaOption(std::string_view argument);

// Why tulma-decode's command line cannot be used.
struct DecodeOptionsError {
    enum class Kind {
        BadOption,    // an option unknown, or one of the products' or geography's refused
        BadValue,     // an option of tulma-decode's own given a value it does not take
        Names,        // no recording, or more than -o can name
        Conflict,     // options that do not go together, or one that needs another
        TulmaOptions, // tulma's own options, refused as tulma refuses them
    };
    Kind kind = Kind::BadOption;
    std::string message; // "bad value for --jobs: '0' (1 to 1024)"
};

// Fills `settings` from the arguments and tells what was asked. tulma's options are checked as
// tulma checks them, for every kind of recording.
tulma::Result<startup::ToolRequest, DecodeOptionsError>
readDecodeCommandLine(DecodeSettings& settings, std::span<const std::string_view> arguments);

} // namespace decode

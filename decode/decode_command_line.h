#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "startup/command_line_options.h"
#include "decode/decode_settings.h"

std::string decodeUsage();

// Whether an argument is one of tulma's options rather than a recording: '/', one of tulma's
// letters E, O, C, F, S, I or Z in either case, and no other '/' ("/C+0", "/s300", "/I"). An
// absolute path has a second '/' ("/home/me/pass.wav"); a recording in the root folder whose
// name begins with one of those letters is named "//Ceres.wav", or after "--".
bool isTulmaOption(std::string_view argument);

// Fills `settings` from the arguments and tells what was asked; nothing, with the reason in
// `error`, when they cannot be used. tulma's options are checked as tulma checks them, for
// every kind of recording.
[[nodiscard]] std::optional<startup::ToolRequest> readDecodeCommandLine(DecodeSettings& settings,
                                                               std::span<const std::string_view> arguments,
                                                               std::string& error);

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "startup/command_line_options.h"
#include "png/png_settings.h"

std::string pngUsage();

// Fills `settings` from the arguments and tells what was asked; nothing, with the reason in
// `error`, when they cannot be used.
[[nodiscard]] std::optional<startup::ToolRequest> readPngCommandLine(PngSettings& settings,
                                                            std::span<const std::string_view> arguments,
                                                            std::string& error);

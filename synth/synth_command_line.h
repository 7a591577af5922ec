#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "startup/command_line_options.h"
#include "synth/synth_settings.h"

std::string synthUsage();

// Fills `settings` from the arguments and tells what was asked; nothing, with the reason in
// `error`, when they cannot be used. The format, the block length and the other defaults that
// depend on the output are settled here.
[[nodiscard]] std::optional<startup::ToolRequest> readSynthCommandLine(SynthSettings& settings,
                                                              std::span<const std::string_view> arguments,
                                                              std::string& error);

#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "startup/command_line_options.h"
#include "synth/synth_settings.h"

namespace synth {

std::string synthUsage();

// Fills `settings` from the arguments and tells what was asked, or why they cannot be used. The
// format, the block length and the other defaults that depend on the output are settled here.
tulma::Result<startup::ToolRequest, startup::CommandLineError>
readSynthCommandLine(SynthSettings& settings, std::span<const std::string_view> arguments);

} // namespace synth

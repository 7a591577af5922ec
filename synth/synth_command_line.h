#pragma once

#include <span>
#include <string>
#include <string_view>

#include "synth/synth_settings.h"

std::string synthUsage();

// Fills `settings` from the arguments; false with the reason in `error` when they cannot be
// used. Block length and defaults that depend on the format are settled here.
bool readSynthCommandLine(SynthSettings& settings, std::span<const std::string_view> arguments,
                          std::string& error);

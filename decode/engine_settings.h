#pragma once

#include <span>
#include <string>

#include "frontend/demod_settings.h"

// tulma's settings for a recording of `kind`: the start values of that kind, then `options`,
// exactly as tulma's own command line sets them (so /C+0 and /S300 mean what they mean to
// tulma, and what it refuses is refused). False with the reason.
[[nodiscard]] bool engineSettingsFor(FileKind kind, std::span<const std::string> options, DemodSettings& settings,
                                     std::string& error);

// Whether tulma takes the options for a recording of every kind.
[[nodiscard]] bool checkTulmaOptions(std::span<const std::string> options, std::string& error);

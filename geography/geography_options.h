#pragma once

#include <span>
#include <string>
#include <vector>

#include "apt/command_line_options.h"
#include "geography/geography_settings.h"

// The options of a pass's geography, read alike by tulma-decode and tulma-png: --tle, --start,
// --utc-offset, --attitude, --map, --coastlines, --grid, --map-colour, --geolocation and
// --no-rotate.
namespace geography {

std::span<const KnownOption> geographyOptions();
std::string geographyOptionsHelp();

enum class OptionRead { NotGeographyOption, Read, BadValue };

[[nodiscard]] OptionRead readGeographyOption(const GivenOption& option, GeographySettings& settings,
                                             std::string& error);

// Why the options cannot go together (a map without the orbit, say), or nothing.
std::optional<std::string> geographyProblem(const GeographySettings& settings);

} // namespace geography

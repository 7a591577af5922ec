#pragma once

#include <span>
#include <string>
#include <vector>

#include "geography/geography_error.h"
#include "geography/geography_settings.h"
#include "products/picture_products.h"
#include "result/result.h"
#include "startup/command_line_options.h"

// The options of a pass's geography, read alike by tulma-decode and tulma-png: --tle, --start,
// --utc-offset, --attitude, --map, --coastlines, --grid, --map-colour, --geolocation and
// --no-rotate.
namespace geography {

std::span<const startup::KnownOption> geographyOptions();
std::string geographyOptionsHelp();

// Reads one option into `settings`: true when it is one of the geography's, false when it is
// none of them.
tulma::Result<bool, GeographyError> readGeographyOption(const startup::GivenOption& option,
                                                        GeographySettings& settings);

// The products' settings as their checks should see them: with --tle the satellite comes from
// the recording's name when --satellite does not give it (and its absence is told then), so a
// product that needs one is not refused for the lack of --satellite alone.
products::ProductSettings withNamedSatellite(products::ProductSettings settings,
                                             const GeographySettings& geography);

// Whether the options can go together: not a map without the orbit, say.
tulma::Result<void, GeographyError> checkGeographyOptions(const GeographySettings& settings);

} // namespace geography

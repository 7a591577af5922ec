#pragma once

#include <optional>
#include <string>

#include "geo/map_drawing.h"
#include "orbit/utc_time.h"

// Where a decoded pass lies, as tulma-decode and tulma-png are told: its orbit and time, the
// instrument's corrections, the map and the control points, and whether it is turned.
namespace geography {

struct GeographySettings {
    std::string elementFile;                // --tle: two- or three-line element sets
    std::optional<orbit::UtcTime> start;    // --start: the recording's first sample, UTC
    std::optional<double> utcOffsetSeconds; // --utc-offset: local time less UTC, for local names
    bool attitudeNone = false;              // --attitude none
    bool map = false;                       // --map
    std::string coastlines;                 // --coastlines: a binned GSHHG file
    double gridDegrees = 10.0;              // --grid (0: none)
    geo::MapColours colours;                // --map-colour
    std::string geolocationCsv;             // --geolocation: the control points
    bool noRotate = false;                  // --no-rotate: a northbound pass stays as received

    // Whether the pass is to be located at all: the orbit is needed for everything else.
    bool wanted() const { return !elementFile.empty(); }
};

} // namespace geography

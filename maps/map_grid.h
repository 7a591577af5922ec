#pragma once

#include "geo/pass_geolocation.h"
#include "maps/map_error.h"
#include "maps/map_projection.h"
#include "result/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The map a pass is drawn on: a projection and a grid of square cells over an area of it.
namespace maps {

// Degrees; south < north, west < east (an area does not cross the 180th meridian).
struct MapArea {
    double south = 0.0;
    double west = 0.0;
    double north = 0.0;
    double east = 0.0;
};

// "LAT0,LON0,LAT1,LON1": two opposite corners, in either order.
tulma::Result<MapArea, MapError> parseArea(std::string_view text);
std::string describeArea(const MapArea& area);

// --resolution: kilometres a cell, more than 0 and at most 1000.
tulma::Result<double, MapError> parseResolution(std::string_view text);

// A map holds at most this many cells; a larger one is refused before it is made.
inline constexpr int64_t kMaxMapCells = int64_t{1} << 28;

struct MapGrid {
    ProjectionKind kind = ProjectionKind::Equirectangular;
    int epsg = 0;
    double left = 0.0; // x of the cells' west edge, metres
    double top = 0.0;  // y of their north edge
    double cellMetres = 0.0;
    int width = 0;
    int height = 0;
    int64_t cells() const { return int64_t{width} * height; }
};

// The grid over the area's extent in the projection, its cells `resolutionKm` on the ground
// at the area's middle (along its parallel: Mercator's 4 km at 60 degrees are 8 km on the map).
tulma::Result<MapGrid, MapError> gridOfArea(ProjectionKind kind, const MapArea& area,
                                            double resolutionKm);
// The grid over what the pass sees: the area of its words' latitudes and longitudes.
tulma::Result<MapGrid, MapError>
gridFittingPass(ProjectionKind kind, const geo::PassGeolocation& pass, double resolutionKm);

} // namespace maps

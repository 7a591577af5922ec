#pragma once

#include "geo/map_drawing.h"
#include "geo/pass_map.h"
#include "geo/shorelines.h"
#include "maps/map_error.h"
#include "maps/map_grid.h"
#include "maps/map_picture.h"
#include "maps/map_projection.h"
#include "result/result.h"

#include <vector>

// Coastlines, borders and a latitude/longitude grid drawn on a map in its projection, where the
// pass is seen: the same lines as the map on the pass's picture.
namespace maps {

struct OverlayLines {
    std::vector<geo::MapLine> grid;
    std::vector<geo::MapLine> coastlines; // land against sea, and lakes
    std::vector<geo::MapLine> borders;    // national
};

// The lines of the bins the pass sees.
tulma::Result<OverlayLines, MapError> overlayLinesOf(const geo::PassGeolocation& pass,
                                                     const geo::MapSettings& settings);
// The lines of the bins that fall on the grid (a composite's, whatever its passes see).
tulma::Result<OverlayLines, MapError>
overlayLinesOn(const MapGrid& grid, const Projector& projector, const geo::MapSettings& settings);

// What a map of values (kelvin) says of the overlay asked for: it carries none, since a mark
// would stand where a temperature was.
inline constexpr const char* kNoOverlayOnValues =
    "without the coastlines, borders and grid, which would stand in place of temperatures "
    "(a map of another product shows them)";

// A grey map made RGB, each grey the same in all three.
MapPicture colourMap(const MapPicture& grey);

// The lines drawn cell to cell on the seen cells of an RGB map: the grid first, then the
// coastlines and borders over it.
void drawOverlay(MapPicture& rgba, const MapGrid& grid, const Projector& projector,
                 const OverlayLines& lines, const geo::MapColours& colours);

} // namespace maps

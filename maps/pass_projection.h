#pragma once

#include "geo/map_drawing.h"
#include "geo/pass_geolocation.h"
#include "geo/pass_map.h"
#include "maps/map_error.h"
#include "maps/map_grid.h"
#include "maps/map_picture.h"
#include "maps/map_projection.h"
#include "maps/pass_layer.h"
#include "result/result.h"

#include <optional>
#include <span>
#include <string>

// One pass onto a map: the grid of the area asked for (or of the pass's own), where each cell
// looks, the product's words or values resampled, and the map overlay drawn in the projection.
namespace maps {

struct MapRequest {
    ProjectionKind kind = ProjectionKind::Equirectangular;
    std::optional<MapArea> area; // none: the area the pass covers
    double resolutionKm = 4.0;
};

// What the map is made of: the product's picture, and for a map of values (a GeoTIFF of
// temperatures) the values of its words instead; the overlay's lines, when it is drawn (not on
// values).
struct PassSource : LayerSource {
    std::optional<geo::MapSettings> overlay;
    geo::MapColours colours;
};

struct ProjectedPass {
    MapGrid grid;
    MapPicture picture;              // when words are mapped
    std::optional<MapValues> values; // when values are
    std::size_t seenCells = 0;
    std::size_t overlayLines = 0;
};

// The grid a pass is mapped on: refused before anything is made when it is over kMaxMapCells.
tulma::Result<MapGrid, MapError> gridFor(const MapRequest& request,
                                         const geo::PassGeolocation& pass);

tulma::Result<ProjectedPass, MapError>
projectPass(const geo::PassGeolocation& pass, const MapRequest& request, const PassSource& source);

// "equirectangular (EPSG:4087), 812 x 1630 cells of 4 km, ..." for the report.
std::string describeMap(const ProjectedPass& map, const MapRequest& request);

} // namespace maps

/*
 * Lays one geolocated pass on a map grid and makes either resampled values or a picture from it.
 * The grid comes first, then a layer matching the pass to its cells, and the output is made from
 * that layer. A map of values returns before the overlay step, so lines go on pictures alone. A
 * failing step ends the projection with its error and no partial result.
 */
#include "maps/pass_projection.h"

#include "maps/map_overlay.h"

#include <algorithm>
#include <cstdio>

namespace maps {

tulma::Result<MapGrid, MapError> gridFor(const MapRequest& request,
                                         const geo::PassGeolocation& pass) {
    // A stated area fixes the grid wherever the pass lies, so the layer may end up with no seen
    // cell, which projectPass reports as an error.
    if (request.area) return gridOfArea(request.kind, *request.area, request.resolutionKm);
    return gridFittingPass(request.kind, pass, request.resolutionKm);
}

tulma::Result<ProjectedPass, MapError>
projectPass(const geo::PassGeolocation& pass, const MapRequest& request, const PassSource& source) {
    auto grid = gridFor(request, pass);
    if (!grid.has_value()) return tulma::fail(grid.error());
    auto layer = layerOf(pass, *grid, source);
    if (!layer.has_value()) return tulma::fail(layer.error());
    ProjectedPass out;
    out.grid = *grid;
    out.seenCells = layer->seenCells();
    if (out.seenCells == 0) {
        return tulma::fail(
            MapError{MapProblem::NothingSeen,
                     "nothing of the pass falls in the area " +
                         (request.area ? describeArea(*request.area) : std::string("it covers"))});
    }
    if (layer->holdsValues()) {
        out.values = valuesOf(*layer, *grid);
        return out;
    }
    out.picture = pictureOf(*layer, *grid);
    *layer = PassLayer{}; // its cells are on the picture now
    if (source.overlay) {
        auto lines = overlayLinesOf(pass, *source.overlay);
        if (!lines.has_value()) return tulma::fail(lines.error());
        out.picture = colourMap(out.picture);
        // Made from the grid's own EPSG code, so that the lines and the cells share one
        // projection.
        auto projector = Projector::make(grid->epsg);
        if (!projector.has_value()) return tulma::fail(projector.error());
        drawOverlay(out.picture, *grid, *projector, *lines, source.colours);
        out.overlayLines = lines->grid.size() + lines->coastlines.size() + lines->borders.size();
    }
    return out;
}

std::string describeMap(const ProjectedPass& map, const MapRequest& request) {
    char text[256];
    // The floor of 1 avoids a division by zero on an empty grid; 250 seen cells of 1000 give 25.0.
    const double share = 100.0 * static_cast<double>(map.seenCells) /
                         static_cast<double>(std::max<int64_t>(1, map.grid.cells()));
    std::snprintf(text, sizeof text,
                  "%s (EPSG:%d), %d x %d cells of %g km (%.0f m on the map), %.1f %% seen",
                  projectionName(map.grid.kind), map.grid.epsg, map.grid.width, map.grid.height,
                  request.resolutionKm, map.grid.cellMetres, share);
    std::string line = text;
    if (request.area) line += ", area " + describeArea(*request.area);
    return line;
}

} // namespace maps

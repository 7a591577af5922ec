#pragma once

#include "geo/pass_geolocation.h"
#include "maps/map_grid.h"
#include "maps/map_projection.h"

#include <cstdint>
#include <vector>

// Where each cell of a map looks in a pass's picture: the pass's control points projected onto
// the map, each quadrilateral of two lines and two control words cut in two triangles, and the
// cells whose centres fall in a triangle given the line and scan position its corners' blend
// puts there.
namespace maps {

// A window of the map's cells, those the pass's points fall on.
struct CellLooks {
    int left = 0; // the window's first column and row in the map
    int top = 0;
    int width = 0;
    int height = 0;
    // width x height, row after row: the fractional line and word (0..908) a cell's centre
    // sees, and the word's distance from the scan's middle in samples; the line is not a
    // number where the pass does not see the cell.
    std::vector<float> line;
    std::vector<float> word;
    std::vector<float> offNadir;

    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    bool seen(std::size_t i) const { return line[i] == line[i]; }
    std::size_t seenCells() const;
};

CellLooks lookOfCells(const geo::PassGeolocation& pass, const MapGrid& grid,
                      const Projector& projector);

} // namespace maps

#pragma once

#include "geo/pass_geolocation.h"
#include "maps/map_grid.h"
#include "maps/map_projection.h"

#include <cstdint>
#include <functional>
#include <vector>

// Where each cell of a map looks in a pass's picture: the pass's control points projected onto
// the map, each quadrilateral of two lines and two control words cut in two triangles, and the
// cells whose centres fall in a triangle given the line and scan position its corners' blend
// puts there. The cells are handed on as they are found, so that nothing the size of the map
// (or of the pass's window on it) is held for them.
namespace maps {

// A window of the map's cells, those the pass's points fall on.
struct CellWindow {
    int left = 0; // the window's first column and row in the map
    int top = 0;
    int width = 0;
    int height = 0;
    int64_t cells() const { return int64_t{width} * height; }
};

// What a cell's centre sees: the fractional line and word (0..908), and the word's distance
// from the scan's middle in samples.
struct CellLook {
    int x = 0; // in the window
    int y = 0;
    float line = 0.0f;
    float word = 0.0f;
    float offNadir = 0.0f;
};

class CellWalk {
public:
    CellWalk(const geo::PassGeolocation& pass, const MapGrid& grid, const Projector& projector);

    const CellWindow& window() const { return window_; }
    // Every cell the pass sees, triangle after triangle: a centre on an edge that two share
    // comes twice, and the later look is the one that holds.
    void walk(const std::function<void(const CellLook&)>& look) const;

private:
    CellWindow window_;
    int lines_ = 0;
    std::vector<double> xs_, ys_; // the control points in map cells, line after line
    std::vector<float> samples_;  // the control words' scan positions
};

} // namespace maps

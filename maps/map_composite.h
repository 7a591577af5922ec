#pragma once

#include "maps/cell_looks.h"
#include "maps/map_grid.h"
#include "maps/map_picture.h"
#include "maps/pass_projection.h"
#include "result/result.h"

#include <cstdint>
#include <optional>
#include <vector>

// Many passes on one map: each cell takes the word of the pass that saw it nearest its
// satellite's nadir (the sharpest), and the number of that pass is kept beside it.
namespace maps {

// One pass on the window of a map's cells that it covers.
struct PassLayer {
    MapGrid window; // the window as a grid of its own
    int left = 0;   // and where it lies in the map's
    int top = 0;
    MapPicture words;                // when words are mapped
    std::optional<MapValues> values; // when values are
    std::vector<float> offNadir;     // a cell's distance from the scan's middle, samples
};

// The pass on `grid`: its words (or values, where `source` has them) in the window it covers;
// nothing seen gives an empty window.
tulma::Result<PassLayer, MapError> layerOf(const geo::PassGeolocation& pass, const MapGrid& grid,
                                           const PassSource& source);

struct Composite {
    MapGrid grid;
    MapPicture words;                // components: as the first layer's
    std::optional<MapValues> values; // a composite of values
    std::vector<float> offNadir;     // of the word each cell holds; infinite for none
    std::vector<uint16_t> pass;      // the pass each cell came from, 1 on; 0 for none

    // Only the grid is taken: the cells are made with the first layer, as it says.
    explicit Composite(const MapGrid& grid);
    // The layer's cells that are nearer their nadir than those held.
    void add(const PassLayer& layer, uint16_t number);
    std::size_t seenCells() const;
};

} // namespace maps

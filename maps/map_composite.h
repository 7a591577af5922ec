#pragma once

#include "maps/map_grid.h"
#include "maps/map_picture.h"
#include "maps/pass_layer.h"

#include <cstdint>
#include <optional>
#include <vector>

// Many passes on one map: each cell takes the word of the pass that saw it nearest its
// satellite's nadir (the sharpest), and the number of that pass is kept beside it. Of two
// passes as near, the lower number holds the cell, so that the map is the same whatever order
// the passes come in.
namespace maps {

// The passes a composite may hold: their numbers are 16-bit, 0 for none.
inline constexpr std::size_t kMostComposedPasses = 65535;

struct Composite {
    MapGrid grid;
    MapPicture words;                // components: as the first layer's, and alpha
    std::optional<MapValues> values; // a composite of values
    std::vector<float> offNadir;     // of the word each cell holds; infinite for none
    std::vector<uint16_t> pass;      // the pass each cell came from, 1 on; 0 for none

    // Only the grid is taken: the cells are made with the first layer, as it says.
    explicit Composite(const MapGrid& grid);
    // The layer's cells that are nearer their nadir than those held (made on this grid).
    void add(const PassLayer& layer, uint16_t number);
    std::size_t seenCells() const;
};

} // namespace maps

/*
 * Merges layers into map-sized arrays that share one index, row * width + column. The first layer
 * of words or of values creates the matching store, and add() then compares cell by cell with the
 * distance and pass number held.
 */
#include "maps/map_composite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maps {

Composite::Composite(const MapGrid& map) : grid(map) {
    const std::size_t cells = static_cast<std::size_t>(grid.cells());
    offNadir.assign(cells, std::numeric_limits<float>::infinity());
    pass.assign(cells, 0);
}

void Composite::add(const PassLayer& layer, uint16_t number) {
    const std::size_t cells = static_cast<std::size_t>(grid.cells());
    if (layer.holdsValues() && !values) {
        values = MapValues{grid.width, grid.height,
                           std::vector<float>(cells, std::numeric_limits<float>::quiet_NaN())};
    }
    if (!layer.holdsValues() && words.pixels.empty()) {
        words = MapPicture{grid.width, grid.height, layer.components + 1, {}};
        words.pixels.assign(cells * static_cast<std::size_t>(words.components), 0);
    }
    const std::size_t components = static_cast<std::size_t>(layer.components);
    // Pixels are components + 1 bytes apart, so a layer of words with another count is left out
    // whole.
    if (!layer.holdsValues() && components + 1 != static_cast<std::size_t>(words.components))
        return;
    layer.forEachSeen([&](int x, int y, const LayerTile& tile, std::size_t i) {
        const float off = tile.offNadir[i];
        const std::size_t to =
            static_cast<std::size_t>(layer.top + y) * grid.width + (layer.left + x);
        // At equal distance, pass 3 replaces pass 5 but not the reverse.
        if (off > offNadir[to] || (off == offNadir[to] && number >= pass[to])) return;
        if (layer.holdsValues()) {
            const float v = tile.values[i];
            // Returning before the distance is stored leaves the cell open to a farther pass that
            // has a value.
            if (std::isnan(v)) return;
            values->values[to] = v;
        } else {
            uint8_t* cell = words.pixels.data() + to * (components + 1);
            std::copy_n(tile.words.data() + i * components, components, cell);
            cell[components] = 255;
        }
        offNadir[to] = off;
        pass[to] = number;
    });
}

std::size_t Composite::seenCells() const {
    std::size_t count = 0;
    for (uint16_t p : pass) count += p != 0 ? 1 : 0;
    return count;
}

} // namespace maps

/*
 * Samples a pass onto the part of a grid it covers, held as tiles made when a first cell falls in
 * them, and spreads such a layer over the whole grid again. A cell counts as seen when its
 * distance from the nadir is a number; the count, the picture and the values all visit cells by
 * that mark. The layer keeps its offset in the grid's cells, so it must be spread over the grid it
 * was made on.
 */
#include "maps/pass_layer.h"

#include <algorithm>
#include <limits>

namespace maps {

// Walks the tiles afresh at each call; the count is not stored.
std::size_t PassLayer::seenCells() const {
    std::size_t count = 0;
    forEachSeen([&](int, int, const LayerTile&, std::size_t) { ++count; });
    return count;
}

tulma::Result<PassLayer, MapError> layerOf(const geo::PassGeolocation& pass, const MapGrid& grid,
                                           const LayerSource& source) {
    auto projector = Projector::make(grid.epsg);
    if (!projector.has_value()) return tulma::fail(projector.error());
    const CellWalk walk(pass, grid, *projector);
    const CellWindow& window = walk.window();
    PassLayer layer;
    layer.left = window.left;
    layer.top = window.top;
    // Keeps the grid's projection and cell size and moves the corner by whole cells, so both share
    // cell borders. A window 10 cells in and 5 down, at 4000 m a cell, starts 40000 m further east
    // and 20000 m lower.
    layer.window = grid;
    layer.window.left = grid.left + window.left * grid.cellMetres;
    layer.window.top = grid.top - window.top * grid.cellMetres;
    layer.window.width = window.width;
    layer.window.height = window.height;
    // When a source has both, values win and the words are ignored.
    const bool values = !source.values.empty();
    layer.components = values ? 0 : source.words.components;
    // Returning here leaves the tile counts at 0, so a visit to the layer finds no cells.
    if (!samplable(values ? source.valuesLayout : source.words.layout)) return layer;
    // Rounded up: a window 130 cells wide takes (130 + 63) / 64 = 3 tiles, the last used for 2
    // columns.
    layer.tilesAcross = (window.width + kTileSide - 1) / kTileSide;
    layer.tilesDown = (window.height + kTileSide - 1) / kTileSide;
    layer.tileAt.assign(static_cast<std::size_t>(layer.tilesAcross) * layer.tilesDown, -1);

    const float none = std::numeric_limits<float>::quiet_NaN();
    walk.walk([&](const CellLook& cell) {
        // With 3 tiles across, cell (70, 130) is in tile column 1, row 2, entry 7 of `tileAt`, and
        // is cell 2 * 64 + 6 = 134 of that tile.
        int32_t& at =
            layer.tileAt[static_cast<std::size_t>(cell.y / kTileSide) * layer.tilesAcross +
                         cell.x / kTileSide];
        if (at < 0) {
            at = static_cast<int32_t>(layer.tiles.size());
            LayerTile& made = layer.tiles.emplace_back();
            made.offNadir.assign(kTileCells, none);
            if (values) {
                made.values.assign(kTileCells, none);
            } else {
                made.words.assign(kTileCells * static_cast<std::size_t>(layer.components), 0);
            }
        }
        // Looked up after any tile was added, since growing `tiles` can move those already in it.
        LayerTile& tile = layer.tiles[static_cast<std::size_t>(at)];
        const std::size_t i =
            static_cast<std::size_t>(cell.y % kTileSide) * kTileSide + cell.x % kTileSide;
        // This marks the cell as seen, even if the value sampled for it turns out not to be a
        // number.
        tile.offNadir[i] = cell.offNadir;
        if (values) {
            tile.values[i] = sampleValue(source.values, source.valuesLayout, cell.line, cell.word);
        } else {
            sampleWords(source.words, cell.line, cell.word,
                        tile.words.data() + i * static_cast<std::size_t>(layer.components));
        }
    });
    return layer;
}

MapPicture pictureOf(const PassLayer& layer, const MapGrid& grid) {
    MapPicture out;
    out.width = grid.width;
    out.height = grid.height;
    // One more than the words for alpha: 1 gives 2, 3 gives 4. A layer of values gives a grey
    // picture, transparent throughout.
    out.components = std::max(1, layer.components) + 1;
    out.pixels.assign(static_cast<std::size_t>(grid.cells()) * out.components, 0);
    // Tiles of values have no words to copy from.
    if (layer.holdsValues()) return out;
    const std::size_t components = static_cast<std::size_t>(layer.components);
    layer.forEachSeen([&](int x, int y, const LayerTile& tile, std::size_t i) {
        uint8_t* cell = out.at(layer.left + x, layer.top + y);
        std::copy_n(tile.words.data() + i * components, components, cell);
        cell[components] = 255;
    });
    return out;
}

MapValues valuesOf(const PassLayer& layer, const MapGrid& grid) {
    MapValues out{grid.width, grid.height,
                  std::vector<float>(static_cast<std::size_t>(grid.cells()),
                                     std::numeric_limits<float>::quiet_NaN())};
    if (!layer.holdsValues()) return out;
    layer.forEachSeen([&](int x, int y, const LayerTile& tile, std::size_t i) {
        // Cells are counted from the window's corner, so the layer's offset is added to reach the
        // grid's row and column.
        out.values[static_cast<std::size_t>(layer.top + y) * grid.width + layer.left + x] =
            tile.values[i];
    });
    return out;
}

} // namespace maps

#pragma once

#include "geo/pass_geolocation.h"
#include "maps/cell_looks.h"
#include "maps/map_error.h"
#include "maps/map_grid.h"
#include "maps/map_picture.h"
#include "result/result.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A pass on a map's grid, sampled as its cells are found: only the tiles of the window that the
// pass touches are held, each cell with its words (or value) and its distance from the nadir.
// A pass seen across a polar map has a window nearly the whole map's, of which it sees a band.
namespace maps {

// What a pass is mapped from: a product's picture words, or a value a word (kelvin).
struct LayerSource {
    WordPicture words;
    std::span<const double> values; // empty: the words are mapped
    geo::PictureLayout valuesLayout;
};

inline constexpr int kTileSide = 64;
inline constexpr std::size_t kTileCells = std::size_t{kTileSide} * kTileSide;

struct LayerTile {
    std::vector<float> offNadir; // samples from the scan's middle; not a number where not seen
    std::vector<uint8_t> words;  // `components` a cell, when words are mapped
    std::vector<float> values;   // when values are; not a number where the words have none
};

struct PassLayer {
    MapGrid window; // the window as a grid of its own
    int left = 0;   // and where it lies in the map's
    int top = 0;
    int components = 0; // a cell's words: 1 (grey) or 3 (RGB); 0 when values are mapped
    int tilesAcross = 0;
    int tilesDown = 0;
    std::vector<int32_t> tileAt; // a tile's place in `tiles`, row after row; -1 for none
    std::vector<LayerTile> tiles;

    bool holdsValues() const { return components == 0; }
    std::size_t seenCells() const;
    // `visit(x, y, tile, i)` for every cell seen, x and y in the window, the cell `i` of `tile`.
    template <typename Visit>
    void forEachSeen(Visit&& visit) const;
};

// The pass on `grid`, its words (or values, where `source` has them) in the window it covers;
// nothing seen gives a layer without tiles.
tulma::Result<PassLayer, MapError> layerOf(const geo::PassGeolocation& pass, const MapGrid& grid,
                                           const LayerSource& source);

// The layer on the whole of `grid` (the grid it was made on): grey or RGB words with alpha,
// transparent where it is not seen; or values, not a number there.
MapPicture pictureOf(const PassLayer& layer, const MapGrid& grid);
MapValues valuesOf(const PassLayer& layer, const MapGrid& grid);

template <typename Visit>
void PassLayer::forEachSeen(Visit&& visit) const {
    for (int ty = 0; ty < tilesDown; ++ty) {
        for (int tx = 0; tx < tilesAcross; ++tx) {
            const int32_t at = tileAt[static_cast<std::size_t>(ty) * tilesAcross + tx];
            if (at < 0) continue;
            const LayerTile& tile = tiles[static_cast<std::size_t>(at)];
            const int rows = std::min(kTileSide, window.height - ty * kTileSide);
            const int columns = std::min(kTileSide, window.width - tx * kTileSide);
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < columns; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * kTileSide + x;
                    const float off = tile.offNadir[i];
                    if (off != off) continue;
                    visit(tx * kTileSide + x, ty * kTileSide + y, tile, i);
                }
            }
        }
    }
}

} // namespace maps

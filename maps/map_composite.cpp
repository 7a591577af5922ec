#include "maps/map_composite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace maps {

tulma::Result<PassLayer, MapError> layerOf(const geo::PassGeolocation& pass, const MapGrid& grid,
                                           const PassSource& source) {
    auto projector = Projector::make(grid.epsg);
    if (!projector.has_value()) return tulma::fail(projector.error());
    CellLooks looks = lookOfCells(pass, grid, *projector);
    PassLayer layer;
    layer.left = looks.left;
    layer.top = looks.top;
    layer.window = grid;
    layer.window.left = grid.left + looks.left * grid.cellMetres;
    layer.window.top = grid.top - looks.top * grid.cellMetres;
    layer.window.width = looks.width;
    layer.window.height = looks.height;
    // The window's cells, numbered from its own corner.
    looks.left = looks.top = 0;
    if (!source.values.empty()) {
        layer.values = projectValues(looks, layer.window, source.values, source.valuesLayout);
    } else {
        layer.words = projectWords(looks, layer.window, source.words);
    }
    layer.offNadir = std::move(looks.offNadir);
    return layer;
}

Composite::Composite(const MapGrid& map) : grid(map) {
    const std::size_t cells = static_cast<std::size_t>(grid.cells());
    offNadir.assign(cells, std::numeric_limits<float>::infinity());
    pass.assign(cells, 0);
}

void Composite::add(const PassLayer& layer, uint16_t number) {
    const std::size_t cells = static_cast<std::size_t>(grid.cells());
    if (layer.values && !values) {
        values = MapValues{grid.width, grid.height,
                           std::vector<float>(cells, std::numeric_limits<float>::quiet_NaN())};
    }
    if (!layer.values && words.pixels.empty()) {
        words = MapPicture{grid.width, grid.height, layer.words.components, {}};
        words.pixels.assign(cells * static_cast<std::size_t>(words.components), 0);
    }
    const int wordComponents = words.components;
    for (int y = 0; y < layer.window.height; ++y) {
        for (int x = 0; x < layer.window.width; ++x) {
            const std::size_t from = static_cast<std::size_t>(y) * layer.window.width + x;
            const float off = layer.offNadir[from];
            if (!(off == off)) continue; // not seen
            const std::size_t to =
                static_cast<std::size_t>(layer.top + y) * grid.width + (layer.left + x);
            if (!(off < offNadir[to])) continue;
            if (layer.values) {
                if (!values) continue;
                const float v = layer.values->values[from];
                if (std::isnan(v)) continue;
                values->values[to] = v;
            } else {
                if (layer.words.components != wordComponents) continue;
                const uint8_t* cell = layer.words.pixels.data() + from * wordComponents;
                if (cell[wordComponents - 1] == 0) continue;
                std::copy(cell, cell + wordComponents, words.pixels.data() + to * wordComponents);
            }
            offNadir[to] = off;
            pass[to] = number;
        }
    }
}

std::size_t Composite::seenCells() const {
    std::size_t count = 0;
    for (uint16_t p : pass) count += p != 0 ? 1 : 0;
    return count;
}

} // namespace maps

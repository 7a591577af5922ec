#include "decode/projected_picture.h"

#include "apt/apt_format.h"
#include "maps/map_files.h"
#include "maps/map_overlay.h"

namespace decode {

namespace {

geo::PictureLayout layoutOf(int width, int height, int lines,
                            const products::ProductSettings& products) {
    geo::PictureLayout layout;
    layout.width = width;
    layout.rows = std::min(height, lines);
    layout.linesReversed = products.orientation.flipsLines();
    layout.wordsReversed = products.orientation.mirrorsWords();
    if (width == apt::kWordsPerLine) {
        layout.imageStarts = {apt::kChannelA.image, apt::kChannelB.image};
    } else if (width == apt::kChannelWords) {
        layout.imageStarts = {apt::kChannelA.image};
    } else {
        layout.imageStarts = {0}; // one channel's picture words alone
    }
    return layout;
}

} // namespace

maps::PassSource passSourceOf(const products::PictureProducts& made,
                              const products::ProductSettings& products,
                              const geo::PassGeolocation& pass, const DecodeSettings& settings,
                              bool values) {
    maps::PassSource source;
    if (made.colour) {
        source.words.pixels = made.colour->pixels;
        source.words.components = 3;
        source.words.layout =
            layoutOf(made.colour->width, made.colour->height, pass.lines, products);
    } else {
        source.words.pixels = made.grey.pixels;
        source.words.components = 1;
        source.words.layout = layoutOf(made.grey.width, made.grey.height, pass.lines, products);
    }
    if (values && products.product == products::Product::Temperature && made.temperatures) {
        source.values = made.temperatures->kelvin;
        source.valuesLayout =
            layoutOf(made.temperatures->width, made.temperatures->lines, pass.lines, products);
    }
    if (settings.geography.map) {
        source.overlay =
            geo::MapSettings{settings.geography.coastlines, settings.geography.gridDegrees};
        source.colours = settings.geography.colours;
    }
    return source;
}

tulma::Result<ProjectedFiles, std::string>
projectedFiles(const products::PictureProducts& made, const products::ProductSettings& products,
               const geo::PassGeolocation& pass, const DecodeSettings& settings, bool geoTiff) {
    const maps::MapRequest& request = *settings.map;
    const maps::PassSource source = passSourceOf(made, products, pass, settings, geoTiff);
    auto projected = maps::projectPass(pass, request, source);
    if (!projected.has_value()) return tulma::fail(projected.error().message);
    ProjectedFiles files;
    auto bytes = projected->values ? maps::geoTiffOf(*projected->values, projected->grid)
                 : geoTiff         ? maps::geoTiffOf(projected->picture, projected->grid)
                                   : maps::pngOf(projected->picture);
    if (!bytes.has_value()) return tulma::fail(bytes.error().message);
    files.picture = std::move(*bytes);
    files.width = projected->grid.width;
    files.height = projected->grid.height;
    if (!geoTiff) files.world = maps::worldFileOf(projected->grid);
    files.report = "map: " + maps::describeMap(*projected, request) +
                   (projected->values ? ", kelvin as 32-bit floats" : "") +
                   (!source.overlay     ? ""
                    : projected->values ? ", " + std::string(maps::kNoOverlayOnValues)
                                        : ", with the coastlines, borders and grid");
    return files;
}

} // namespace decode

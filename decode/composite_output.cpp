#include "decode/composite_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "maps/map_files.h"
#include "maps/map_overlay.h"
#include "outputs/output_file.h"

namespace decode {

using outputs::describeOutputError;
using outputs::OutputFile;

namespace {

std::string withoutExtension(const std::string& name) {
    std::filesystem::path path(name);
    return (path.parent_path() / path.stem()).string();
}

tulma::Unexpected<CompositeError> failed(CompositeError::Kind kind, std::string message) {
    return tulma::fail(CompositeError{kind, std::move(message)});
}

} // namespace

CompositeNames compositeNames(const std::string& map) {
    CompositeNames names;
    names.map = map;
    if (!maps::isGeoTiffName(map)) names.world = maps::worldFileNameOf(map);
    names.passes = withoutExtension(map) + ".passes.tif";
    names.list = withoutExtension(map) + ".passes.csv";
    return names;
}

tulma::Result<std::string, CompositeError>
writeComposite(const maps::Composite& composite, const std::vector<RecordingJob>& jobs,
               const CompositeNames& names, std::span<const std::string> inputs,
               const std::optional<CompositeOverlay>& overlay) {
    using Kind = CompositeError::Kind;
    const maps::MapGrid& grid = composite.grid;
    tulma::Result<std::vector<uint8_t>, maps::MapError> map = std::vector<uint8_t>{};
    if (composite.values) {
        map = maps::geoTiffOf(*composite.values, grid);
    } else {
        // No pass seen: a map of transparent grey. The composite's own words are not copied.
        maps::MapPicture none;
        const maps::MapPicture* words = &composite.words;
        if (words->pixels.empty()) {
            none = maps::MapPicture{grid.width, grid.height, 2, {}};
            none.pixels.assign(static_cast<std::size_t>(grid.cells()) * 2, 0);
            words = &none;
        }
        maps::MapPicture drawn;
        if (overlay) {
            auto projector = maps::Projector::make(grid.epsg);
            if (!projector.has_value()) return failed(Kind::Projection, projector.error().message);
            auto lines = maps::overlayLinesOn(grid, *projector, overlay->lines);
            if (!lines.has_value()) return failed(Kind::Overlay, lines.error().message);
            drawn = maps::colourMap(*words);
            maps::drawOverlay(drawn, grid, *projector, *lines, overlay->colours);
            words = &drawn;
        }
        map = maps::isGeoTiffName(names.map) ? maps::geoTiffOf(*words, grid) : maps::pngOf(*words);
    }
    if (!map.has_value()) return failed(Kind::Encoding, map.error().message);
    auto passes = maps::geoTiffOf(composite.pass, grid);
    if (!passes.has_value()) return failed(Kind::Encoding, passes.error().message);
    std::string list = "pass,recording\n";
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        list += std::to_string(i + 1) + "," + jobs[i].recording + "\n";
    }
    const std::string world = names.world.empty() ? std::string() : maps::worldFileOf(grid);

    struct Piece {
        const std::string& name;
        const void* bytes;
        std::size_t size;
    };
    const Piece pieces[] = {{names.map, map->data(), map->size()},
                            {names.world, world.data(), world.size()},
                            {names.passes, passes->data(), passes->size()},
                            {names.list, list.data(), list.size()}};
    std::vector<OutputFile> files;
    std::vector<OutputFile*> together;
    files.reserve(4);
    for (const Piece& piece : pieces) {
        if (piece.name.empty()) continue;
        auto file = OutputFile::open(piece.name, inputs);
        if (!file) return failed(Kind::Output, describeOutputError(piece.name, file.error()));
        if (!file->write(piece.bytes, piece.size) || !file->finish())
            return failed(Kind::Output, describeOutputError(piece.name, file->error()));
        files.push_back(std::move(*file));
    }
    for (OutputFile& file : files) together.push_back(&file);
    if (auto placed = outputs::commitTogether(together); !placed) {
        return failed(Kind::Output, describeOutputError(placed.error().name, placed.error()));
    }
    char text[200];
    std::snprintf(text, sizeof text, "%d x %d cells, %.1f %% seen", grid.width, grid.height,
                  100.0 * static_cast<double>(composite.seenCells()) /
                      static_cast<double>(std::max<int64_t>(1, grid.cells())));
    std::string report = "composite: " + names.map + ", " + text +
                         (!overlay           ? ""
                          : composite.values ? ", " + std::string(maps::kNoOverlayOnValues)
                                             : ", with the coastlines, borders and grid") +
                         "\n";
    if (!names.world.empty()) report += "world file: " + names.world + "\n";
    report += "passes: " + names.passes + " (the pass of each cell), " + names.list + "\n";
    return report;
}

} // namespace decode

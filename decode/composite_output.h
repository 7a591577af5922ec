#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/recording_decode.h"
#include "geo/map_drawing.h"
#include "geo/pass_map.h"
#include "maps/map_composite.h"
#include "result/result.h"

namespace decode {

// The composite of --compose, written when every pass is in: the map (a GeoTIFF, or a PNG
// with its world file), NAME.passes.tif with the number of the pass each cell came from, and
// NAME.passes.csv with the recording of each number.
struct CompositeNames {
    std::string map;
    std::string world; // empty for a GeoTIFF
    std::string passes;
    std::string list;
};
CompositeNames compositeNames(const std::string& map);

// --map on a composite of words: the lines drawn on its seen cells, in these colours.
struct CompositeOverlay {
    geo::MapSettings lines;
    geo::MapColours colours;
};

// Why the composite's files were not written: its map's projection or overlay could not be
// made, a picture could not be encoded, or a file could not be written or put in place.
struct CompositeError {
    enum class Kind { Projection, Overlay, Encoding, Output } kind;
    std::string message;
};

// Writes the composite's files and gives the report's lines; `inputs` are not written over.
[[nodiscard]] tulma::Result<std::string, CompositeError>
writeComposite(const maps::Composite& composite, const std::vector<RecordingJob>& jobs,
               const CompositeNames& names, std::span<const std::string> inputs,
               const std::optional<CompositeOverlay>& overlay);

} // namespace decode

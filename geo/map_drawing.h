#pragma once

#include "geo/ground_box.h"
#include "geo/map_error.h"
#include "geo/pass_geolocation.h"
#include "geo/shorelines.h"
#include "result/result.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

// Coastlines, borders and a latitude/longitude grid on a pass's picture: the lines of the bins
// the pass sees, taken to the picture's lines and words, and painted on the channels' picture
// words only.
namespace geo {

enum class MapFeature : uint8_t { Coastline, Border, Grid };

// A picture word the map goes through: line and word (0..908) as received.
struct MapMark {
    int line = 0;
    int word = 0;
    MapFeature feature = MapFeature::Coastline;
    friend bool operator==(const MapMark&, const MapMark&) = default;
};

// Whether a bin holds any of the pass's words (its words every few lines and words looked at).
std::function<bool(BinBox)> binsSeenBy(const PassGeolocation& pass);

// The parallels and meridians every `degrees` within the bins `wanted` says yes to.
std::vector<MapLine> graticule(double degrees, const std::function<bool(BinBox)>& wanted);

// The picture words each line goes through, in order of line and word, each once.
std::vector<MapMark> marksOf(const PassGeolocation& pass, const std::vector<MapLine>& lines,
                             MapFeature feature);
// The same with the pass's box (ground_box.h) made once for several features.
std::vector<MapMark> marksOf(const PassGeolocation& pass, const GroundBox& box,
                             std::span<const MapLine> lines, MapFeature feature);

using Rgb = std::array<uint8_t, 3>;
struct MapColours {
    Rgb coastline{255, 255, 0};
    Rgb border{255, 128, 0};
    Rgb grid{0, 200, 255};
};

// "yellow", "#ffcc00" or "ffcc00": one colour; "COAST,BORDER,GRID" gives each its own, and
// fewer leave the rest as they are.
tulma::Result<MapColours, GeoError> parseMapColours(std::string_view text);

// Where a picture holds a channel's 909 picture words: the column of word 0 in every row, and
// whether the rows or the words were turned around since they were received.
struct PictureLayout {
    int width = 0;
    int rows = 0;
    std::vector<int> imageStarts;
    bool linesReversed = false;
    bool wordsReversed = false;
};

// The marks painted into an RGB picture (three bytes a pixel, row after row); a mark on a row
// past the picture's is left out.
void paintMarks(std::span<uint8_t> rgb, const PictureLayout& layout,
                const std::vector<MapMark>& marks, const MapColours& colours);

// The palette entries of the marks in a palette picture.
struct MarkIndices {
    uint8_t coastline = 0, border = 0, grid = 0;
};
// The same marks in a palette picture, one byte a pixel: each feature's entry.
void paintMarkIndices(std::span<uint8_t> indices, const PictureLayout& layout,
                      const std::vector<MapMark>& marks, const MarkIndices& entries);

} // namespace geo

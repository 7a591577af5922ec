#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/decode_settings.h"
#include "geo/pass_geolocation.h"
#include "maps/pass_projection.h"
#include "products/picture_products.h"
#include "result/result.h"

namespace decode {

// A decoded pass's product on a map (--project), in place of its picture: the bytes of the
// GeoTIFF or PNG, the world file beside a PNG, and the report's line.
struct ProjectedFiles {
    std::vector<uint8_t> picture;
    std::string world; // empty for a GeoTIFF
    std::string report;
    int width = 0; // cells
    int height = 0;
};

// What a product's map is made of: its picture words, or its kelvin for a map of values; the
// overlay when --map asks for it.
maps::PassSource passSourceOf(const products::PictureProducts& made,
                              const products::ProductSettings& products,
                              const geo::PassGeolocation& pass, const DecodeSettings& settings,
                              bool values);

// A GeoTIFF of --product temperature holds the kelvin of each cell; every other map holds the
// product's picture words (channel A's of a picture of both, or the half --channel-image keeps).
tulma::Result<ProjectedFiles, std::string>
projectedFiles(const products::PictureProducts& made, const products::ProductSettings& products,
               const geo::PassGeolocation& pass, const DecodeSettings& settings, bool geoTiff);

} // namespace decode

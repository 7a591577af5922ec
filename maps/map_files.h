#pragma once

#include "maps/map_error.h"
#include "maps/map_grid.h"
#include "maps/map_picture.h"
#include "result/result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A map as the files a GIS reads: a GeoTIFF (the projection's EPSG code, the corner's tie point
// and the cell size in its keys), or a PNG with a world file beside it.
namespace maps {

// Words with their transparency: grey and alpha, or RGB and alpha, 8 bits each.
tulma::Result<std::vector<uint8_t>, MapError> geoTiffOf(const MapPicture& picture,
                                                        const MapGrid& grid);
// Values as 32-bit floats, the cells without one marked by kNoData.
inline constexpr float kNoData = -9999.0f;
tulma::Result<std::vector<uint8_t>, MapError> geoTiffOf(const MapValues& values,
                                                        const MapGrid& grid);

// A map of pass numbers as 16-bit integers, 0 (no data) for none.
tulma::Result<std::vector<uint8_t>, MapError> geoTiffOf(const std::vector<uint16_t>& numbers,
                                                        const MapGrid& grid);

tulma::Result<std::vector<uint8_t>, MapError> pngOf(const MapPicture& picture);

// The six lines of a world file: the cell's size across, two turns (none), its size down
// (negative: rows go south) and the centre of the first cell.
std::string worldFileOf(const MapGrid& grid);
// Whether a map's name asks for a GeoTIFF: .tif or .tiff, in any case; else it is a PNG.
bool isGeoTiffName(std::string_view name);

// "pass.png" -> "pass.pgw": the world file's name beside a PNG.
std::string worldFileNameOf(const std::string& png);

} // namespace maps

#pragma once

#include "geo/ellipsoid.h"
#include "geo/map_error.h"
#include "result/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// GSHHG's binned coastlines and borders, as Debian's gmt-gshhg packages install them: netCDF
// files of 10-degree bins, each holding the pieces of line that fall within it.
namespace geo {

// One piece of line, within one bin; `level` is GSHHG's: for coastlines 1 land against sea,
// 2 lakes, 3 islands in lakes, 4 ponds; for borders 1 national, 2 internal, 3 maritime.
struct MapLine {
    int level = 1;
    std::vector<LatLon> points;
};

// A bin's south-west corner and size, degrees.
struct BinBox {
    double south = 0.0;
    double west = 0.0;
    double size = 0.0;
};

// The folder Debian installs them into, and the names of its files: "binned_GSHHS_i.nc",
// "binned_border_i.nc" for resolution 'i' (c, l, i, h, f from crude to full).
inline constexpr const char* kShorelineFolder = "/usr/share/gmt-gshhg";
std::string coastlineFileName(char resolution);
std::string borderFileName(char resolution);

// The finest resolution of coastlines in `folder` no finer than 'i' (a word is 4 km: finer
// lines only cost time), or nothing when none is there.
std::optional<char> defaultResolution(const std::filesystem::path& folder);

// The lines of the bins `wanted` says yes to, of levels up to `maxLevel`, from a coastline or
// a border file (the two lay out their pieces differently; the reader tells which it holds).
tulma::Result<std::vector<MapLine>, GeoError>
readShorelines(const std::filesystem::path& file, const std::function<bool(BinBox)>& wanted,
               int maxLevel);

} // namespace geo

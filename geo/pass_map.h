#pragma once

#include "geo/map_drawing.h"
#include "geo/map_error.h"
#include "geo/pass_geolocation.h"
#include "result/result.h"

#include <filesystem>
#include <optional>
#include <vector>

// What --map draws on a pass: GSHHG's coastlines (and lakes), the national borders of the same
// resolution where their file lies beside them, and the grid.
namespace geo {

struct MapSettings {
    // A binned GSHHG coastline file; empty: the finest up to intermediate in kShorelineFolder.
    std::filesystem::path coastlines;
    double gridDegrees = 10.0; // 0: no grid
};

// The file --map reads coastlines from, or why there is none.
tulma::Result<std::filesystem::path, GeoError> coastlineFile(const MapSettings& settings);
// The border file beside a coastline file ("binned_GSHHS_i.nc" -> "binned_border_i.nc"), when
// it is there.
std::optional<std::filesystem::path> borderFileBeside(const std::filesystem::path& coastlines);

tulma::Result<std::vector<MapMark>, GeoError> mapMarks(const PassGeolocation& pass,
                                                       const MapSettings& settings);

} // namespace geo

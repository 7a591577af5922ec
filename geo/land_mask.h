#pragma once

#include "geo/ellipsoid.h"
#include "geo/map_error.h"
#include "result/result.h"

#include <cstdint>
#include <filesystem>
#include <vector>

// Land and water on a grid of latitude and longitude, from GSHHG's coastlines: every line of
// the coast, of lakes, of islands in lakes and of ponds crossed on the way down a meridian from
// the north pole (open sea) turns land into water or water into land.
namespace geo {

struct LandMask {
    double south = 0.0;
    double step = 0.0; // degrees, rows and columns alike; columns run from 180 W
    int rows = 0;
    int columns = 0;
    std::vector<uint8_t> land; // 1 for land, row after row from the south

    bool isLand(LatLon where) const;
};

// The mask between two latitudes (degrees), every `step` degrees.
tulma::Result<LandMask, GeoError> landMaskOf(const std::filesystem::path& coastlines, double south,
                                             double north, double step);

} // namespace geo

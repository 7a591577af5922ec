/*
 * Builds a grid of land and water from shorelines and looks places up in it. Each column's middle
 * meridian collects the latitudes where shorelines cross it; going down from the north, an odd
 * number of crossings passed means land. A cell therefore takes the value found at its centre, and
 * isLand gives that value for the whole cell.
 */
#include "geo/land_mask.h"

#include "geo/shorelines.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace geo {

bool LandMask::isLand(LatLon where) const {
    // floor, not a plain cast, so a place just south of the mask gives row -1 and counts as water
    // instead of falling into row 0.
    int row = static_cast<int>(std::floor((where.latitude - south) / step));
    double east = where.longitude + 180.0;
    // Wraps into one turn from 180 W, so 180 and -180 share column 0; the min below keeps a
    // quotient rounded up to the column count in range.
    east -= 360.0 * std::floor(east / 360.0);
    int column = std::min(static_cast<int>(east / step), columns - 1);
    if (row < 0 || row >= rows) return false;
    return land[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                static_cast<std::size_t>(column)] != 0;
}

tulma::Result<LandMask, GeoError> landMaskOf(const std::filesystem::path& coastlines, double south,
                                             double north, double step) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(step > 0.0) || !(north > south)) {
        return tulma::fail(
            GeoError{GeoProblem::BadOption, "a land mask needs a step and a span of latitudes"});
    }
    // Every bin: the way down from the pole crosses them all.
    auto lines = readShorelines(
        coastlines, [](BinBox) { return true; }, 4);
    if (!lines.has_value()) return tulma::fail(lines.error());

    LandMask mask;
    mask.step = step;
    mask.south = std::max(-90.0, south);
    mask.rows = static_cast<int>(std::ceil((std::min(90.0, north) - mask.south) / step));
    mask.columns = static_cast<int>(std::lround(360.0 / step));
    mask.land.assign(static_cast<std::size_t>(mask.rows) * static_cast<std::size_t>(mask.columns),
                     0);

    // Where each column's meridian (through the middle of its cells) crosses the lines.
    std::vector<std::vector<double>> crossings(static_cast<std::size_t>(mask.columns));
    auto columnEast = [&](int column) { return -180.0 + (column + 0.5) * step; };
    for (const MapLine& line : *lines) {
        for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
            LatLon a = line.points[i];
            LatLon b = line.points[i + 1];
            if (std::abs(a.longitude - b.longitude) > 180.0) continue; // no piece spans a bin
            double west = std::min(a.longitude, b.longitude);
            double east = std::max(a.longitude, b.longitude);
            // The meridians in [west, east): a vertex on a meridian counts for one side only.
            int first = static_cast<int>(std::ceil((west + 180.0) / step - 0.5));
            // first is the first column whose middle is at or east of west: with step 1 and west
            // -179.2, ceil(0.8 - 0.5) gives column 1, at -178.5. A piece running due north has no
            // meridian in [west, east), which keeps the division below off zero.
            for (int column = std::max(first, 0);
                 column < mask.columns && columnEast(column) < east; ++column) {
                double f = (columnEast(column) - a.longitude) / (b.longitude - a.longitude);
                crossings[static_cast<std::size_t>(column)].push_back(
                    a.latitude + f * (b.latitude - a.latitude));
            }
        }
    }
    for (int column = 0; column < mask.columns; ++column) {
        std::vector<double>& down = crossings[static_cast<std::size_t>(column)];
        std::sort(down.begin(), down.end(), std::greater<>());
        std::size_t crossed = 0;
        // Rows go north to south like the sorted crossings, so crossed only grows. Crossings north
        // of the mask are counted at its top row. With crossings at 60 and 50, a cell centred at
        // 55 has passed one and is land; one at 45 has passed two and is water.
        for (int row = mask.rows - 1; row >= 0; --row) {
            double latitude = mask.south + (row + 0.5) * step;
            while (crossed < down.size() && down[crossed] > latitude) ++crossed;
            mask.land[static_cast<std::size_t>(row) * static_cast<std::size_t>(mask.columns) +
                      static_cast<std::size_t>(column)] = static_cast<uint8_t>(crossed % 2);
        }
    }
    return mask;
}

} // namespace geo

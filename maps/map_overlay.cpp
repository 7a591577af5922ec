/*
 * Gathers coastlines, borders and a degree grid for the bins that matter to a map, then paints
 * them on it. Both ways of choosing bins come down to a predicate handed to one reader. Painting
 * projects each line's points, turns metres into cells and steps from point to point. It needs a
 * four-component picture, which colourMap makes from a grey one, and a projector for the same
 * projection as the grid.
 */
#include "maps/map_overlay.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace maps {
namespace {

// A step between two points longer than this many cells crosses the map's seam.
constexpr double kSeamCells = 2000.0;

void drawLines(MapPicture& rgba, const MapGrid& grid, const Projector& projector,
               const std::vector<geo::MapLine>& lines, geo::Rgb colour) {
    std::vector<double> xs, ys;
    for (const geo::MapLine& line : lines) {
        xs.resize(line.points.size());
        ys.resize(line.points.size());
        for (std::size_t i = 0; i < line.points.size(); ++i) {
            // Longitude goes in as x and latitude as y; forward overwrites both with metres.
            xs[i] = line.points[i].longitude;
            ys[i] = line.points[i].latitude;
        }
        projector.forward(xs, ys);
        auto paint = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= rgba.width || y >= rgba.height) return;
            uint8_t* cell = rgba.at(x, y);
            if (cell[3] == 0) return; // the pass does not see it
            cell[0] = colour[0], cell[1] = colour[1], cell[2] = colour[2];
        };
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            // A point that cannot be projected breaks the line: the steps to and from it are left
            // out, the rest is drawn.
            if (std::isnan(xs[i]) || std::isnan(xs[i + 1])) continue;
            // The half moves the origin from the cells' edge to the first cell's centre, so whole
            // numbers are centres. With cells of 4000 m, a point 10000 m east of `left` is at 2.5
            // - 0.5 = 2, the middle of cell 2.
            const double ax = (xs[i] - grid.left) / grid.cellMetres - 0.5;
            const double ay = (grid.top - ys[i]) / grid.cellMetres - 0.5;
            const double bx = (xs[i + 1] - grid.left) / grid.cellMetres - 0.5;
            const double by = (grid.top - ys[i + 1]) / grid.cellMetres - 0.5;
            const double span = std::max(std::abs(bx - ax), std::abs(by - ay));
            if (span > kSeamCells) continue;
            // Skips steps wholly off one side of the map before they are walked; those that pass
            // are still clipped cell by cell in `paint`.
            if (std::max(ax, bx) < -1 || std::min(ax, bx) > rgba.width || std::max(ay, by) < -1 ||
                std::min(ay, by) > rgba.height)
                continue;
            // As many steps as the longer axis has cells, so neighbouring samples are at most a
            // cell apart and the line has no gaps. From (2, 3) to (5.5, 4) the span is 3.5, which
            // gives 4 steps and columns 2, 3, 4, 5, 6. At least 1, or two equal points would
            // divide by zero.
            const int steps = std::max(1, static_cast<int>(std::ceil(span)));
            for (int s = 0; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                paint(static_cast<int>(std::lround(ax + t * (bx - ax))),
                      static_cast<int>(std::lround(ay + t * (by - ay))));
            }
        }
    }
}

// Fails if the coastline file is not found or cannot be read. Borders are optional: with no file
// beside the coastlines they stay empty, but a file that is there and cannot be read fails the
// whole.
tulma::Result<OverlayLines, MapError> linesOfBins(const std::function<bool(geo::BinBox)>& wanted,
                                                  const geo::MapSettings& settings) {
    auto coastPath = geo::coastlineFile(settings);
    if (!coastPath.has_value())
        return tulma::fail(MapError{MapProblem::Overlay, coastPath.error().message});
    OverlayLines out;
    auto coast = geo::readShorelines(*coastPath, wanted, 2);
    if (!coast.has_value())
        return tulma::fail(MapError{MapProblem::Overlay, coast.error().message});
    out.coastlines = std::move(*coast);
    if (auto borderPath = geo::borderFileBeside(*coastPath)) {
        auto borders = geo::readShorelines(*borderPath, wanted, 1);
        if (!borders.has_value())
            return tulma::fail(MapError{MapProblem::Overlay, borders.error().message});
        out.borders = std::move(*borders);
    }
    if (settings.gridDegrees > 0.0) out.grid = geo::graticule(settings.gridDegrees, wanted);
    return out;
}

} // namespace

tulma::Result<OverlayLines, MapError> overlayLinesOf(const geo::PassGeolocation& pass,
                                                     const geo::MapSettings& settings) {
    return linesOfBins(geo::binsSeenBy(pass), settings);
}

tulma::Result<OverlayLines, MapError>
overlayLinesOn(const MapGrid& grid, const Projector& projector, const geo::MapSettings& settings) {
    // A bin is wanted when the box of its points on the map, taken every tenth of its side,
    // meets the grid's: a few more than fall on it, whose lines are left off as they are drawn.
    const double right = grid.left + grid.width * grid.cellMetres;
    const double bottom = grid.top - grid.height * grid.cellMetres;
    constexpr int kSteps = 10;
    std::vector<double> xs, ys;
    // Reuses `xs` and `ys` between calls and holds them by reference, so it must not outlive this
    // function or run in two threads at once.
    const auto wanted = [&](geo::BinBox box) {
        xs.clear(), ys.clear();
        // 11 by 11 points, inside as well as on the edges, because a projected box can bend and
        // reach further than its corners.
        for (int i = 0; i <= kSteps; ++i) {
            for (int j = 0; j <= kSteps; ++j) {
                double east = box.west + box.size * j / kSteps;
                // A box from 170 with a size of 20 ends at 190, which becomes -170. Its points
                // then lie at both ends of an equirectangular map, so its extent spans nearly the
                // whole width and the bin is wanted by more grids than it touches.
                if (east > 180.0) east -= 360.0;
                xs.push_back(east);
                ys.push_back(std::min(90.0, box.south + box.size * i / kSteps));
            }
        }
        projector.forward(xs, ys);
        // If no point can be projected these stay infinite, the test below is false and the bin is
        // left out.
        double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            if (std::isnan(xs[k]) || std::isnan(ys[k])) continue;
            minX = std::min(minX, xs[k]), maxX = std::max(maxX, xs[k]);
            minY = std::min(minY, ys[k]), maxY = std::max(maxY, ys[k]);
        }
        return minX <= right && maxX >= grid.left && minY <= grid.top && maxY >= bottom;
    };
    return linesOfBins(wanted, settings);
}

MapPicture colourMap(const MapPicture& grey) {
    // A picture with four components is returned as it is; any other is read as grey and alpha,
    // two bytes a cell.
    if (grey.components == 4) return grey;
    MapPicture out{grey.width, grey.height, 4, {}};
    const std::size_t cells = static_cast<std::size_t>(grey.width) * grey.height;
    out.pixels.resize(cells * 4);
    for (std::size_t i = 0; i < cells; ++i) {
        // Cell 3 reads its grey from byte 6 and its alpha from byte 7, and fills bytes 12 to 15.
        out.pixels[4 * i] = out.pixels[4 * i + 1] = out.pixels[4 * i + 2] = grey.pixels[2 * i];
        out.pixels[4 * i + 3] = grey.pixels[2 * i + 1];
    }
    return out;
}

// Alpha is read but not changed, so the three sets of lines are held to the same seen cells, and a
// later set overwrites an earlier one where they cross.
void drawOverlay(MapPicture& rgba, const MapGrid& grid, const Projector& projector,
                 const OverlayLines& lines, const geo::MapColours& colours) {
    drawLines(rgba, grid, projector, lines.grid, colours.grid);
    drawLines(rgba, grid, projector, lines.coastlines, colours.coastline);
    drawLines(rgba, grid, projector, lines.borders, colours.border);
}

} // namespace maps

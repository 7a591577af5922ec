/*
 * Reads the area and resolution options and works out the grid of cells a map will have. A grid
 * starts either from the edge of an asked area or from a pass's own points; both paths meet in
 * gridOver(), which projects the points, takes their extent and sizes the cells by the
 * projection's local scale. Problems come back as a MapError whose text names the option or the
 * pass at fault.
 */
#include "maps/map_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "formats/formatted.h"

namespace maps {
namespace {

// Succeeds only if the whole text, less the spaces around it, is one finite number: "12km" and an
// empty text fail. from_chars also reads "inf" and "nan", which isfinite turns away.
std::optional<double> number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string figure(double value) { return formatted("%g", value); }

// The edges of an area, walked finely enough that their extent in any of the projections is
// their points' extent to well within a cell.
std::vector<std::pair<double, double>> edgeOf(const MapArea& area) {
    // Corners alone would not do: in a polar projection a parallel is an arc that bulges beyond
    // the line between its ends.
    constexpr int kSteps = 256;
    std::vector<std::pair<double, double>> points; // latitude, longitude
    for (int i = 0; i <= kSteps; ++i) {
        // Runs from 0 to 1 with both ends included, so the corners are among the points.
        double t = static_cast<double>(i) / kSteps;
        double latitude = area.south + t * (area.north - area.south);
        double longitude = area.west + t * (area.east - area.west);
        points.emplace_back(area.south, longitude);
        points.emplace_back(area.north, longitude);
        points.emplace_back(latitude, area.west);
        points.emplace_back(latitude, area.east);
    }
    return points;
}

// Mercator cannot reach the poles: its maps stop short of them.
constexpr double kMercatorLimit = 85.0;

// An area wholly beyond the limit comes out crossed: latitudes 86 to 88 become south 86, north 85.
// gridOfArea() checks for that.
MapArea withinProjection(ProjectionKind kind, MapArea area) {
    if (kind == ProjectionKind::Mercator) {
        area.south = std::max(area.south, -kMercatorLimit);
        area.north = std::min(area.north, kMercatorLimit);
    }
    return area;
}

} // namespace

tulma::Result<MapArea, MapError> parseArea(std::string_view text) {
    std::vector<double> figures;
    std::string_view rest = text;
    while (true) {
        std::size_t comma = rest.find(',');
        // Without a further comma the count is npos, and substr takes all that remains.
        auto value = number(rest.substr(0, comma));
        if (!value) break;
        figures.push_back(*value);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    auto bad = [&](const std::string& why) {
        return tulma::fail(
            MapError{MapProblem::BadOption, "the area \"" + std::string(text) + "\" " + why});
    };
    if (figures.size() != 4) return bad("is not LAT0,LON0,LAT1,LON1 (four numbers, degrees)");
    // Opposite corners may come in either order: 60,30,50,10 becomes south 50, west 10, north 60,
    // east 30. Longitudes 170 and -170 therefore mean the wide span through 0.
    MapArea area{std::min(figures[0], figures[2]), std::min(figures[1], figures[3]),
                 std::max(figures[0], figures[2]), std::max(figures[1], figures[3])};
    // The figures are sorted by now, so testing the lowest and the highest covers both.
    if (area.south < -90.0 || area.north > 90.0) return bad("has a latitude beyond +-90");
    if (area.west < -180.0 || area.east > 180.0) return bad("has a longitude beyond +-180");
    if (area.south == area.north || area.west == area.east) return bad("holds nothing");
    return area;
}

// Same order as parseArea() reads, to six significant digits.
std::string describeArea(const MapArea& area) {
    return figure(area.south) + "," + figure(area.west) + "," + figure(area.north) + "," +
           figure(area.east);
}

tulma::Result<double, MapError> parseResolution(std::string_view text) {
    auto value = number(text);
    if (!value || *value <= 0.0 || *value > 1000.0) {
        return tulma::fail(MapError{MapProblem::BadOption,
                                    "the resolution \"" + std::string(text) +
                                        "\" is not a number of kilometres above 0, up to 1000"});
    }
    return *value;
}

namespace {

// The grid over the extent of `points` (latitude, longitude) in the projection, its cells
// `resolutionKm` on the ground along the parallel through the middle of `area`.
tulma::Result<MapGrid, MapError> gridOver(ProjectionKind kind, const MapArea& area,
                                          const std::vector<std::pair<double, double>>& points,
                                          double resolutionKm, const std::string& what) {
    const double middleLatitude = 0.5 * (area.south + area.north);
    // The hemisphere is chosen by the middle latitude; exactly 0 counts as north.
    auto projector = Projector::make(epsgCode(kind, middleLatitude < 0.0));
    if (!projector.has_value()) return tulma::fail(projector.error());
    std::vector<double> xs, ys;
    xs.reserve(points.size());
    ys.reserve(points.size());
    // The pairs hold latitude first, but the projector wants longitude as x.
    for (auto [latitude, longitude] : points) xs.push_back(longitude), ys.push_back(latitude);
    projector->forward(xs, ys);
    double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (std::isnan(xs[i])) continue;
        left = std::min(left, xs[i]), right = std::max(right, xs[i]);
        bottom = std::min(bottom, ys[i]), top = std::max(top, ys[i]);
    }
    // Fails for a single point or a straight line along an axis, and also when no point projected
    // and the bounds are still infinite.
    if (!(left < right && bottom < top))
        return tulma::fail(MapError{MapProblem::BadOption, what + " has no extent on the map"});

    // The map's scale along the middle parallel, from a step of a hundredth of a degree.
    const double middleLongitude = 0.5 * (area.west + area.east);
    constexpr double kStep = 0.01;
    MapPoint a = projector->forward(middleLatitude, middleLongitude - 0.5 * kStep);
    MapPoint b = projector->forward(middleLatitude, middleLongitude + 0.5 * kStep);
    const double groundMetres =
        6371008.8 * std::cos(middleLatitude * M_PI / 180.0) * kStep * M_PI / 180.0;
    // Projected metres per metre on the ground. At latitude 60 Mercator stretches about twofold,
    // so a resolution of 1 km needs cells of about 2000 projected metres.
    double scale = groundMetres > 0.0 ? std::hypot(b.x - a.x, b.y - a.y) / groundMetres : 1.0;
    // If the projection gives no usable scale at the middle, projected metres are taken as ground
    // metres.
    if (!std::isfinite(scale) || scale <= 0.0) scale = 1.0;

    MapGrid grid;
    grid.kind = kind;
    grid.epsg = projector->epsg();
    grid.cellMetres = resolutionKm * 1000.0 * scale;
    // Rounded up, so that the cells cover the whole extent.
    const double columns = std::ceil((right - left) / grid.cellMetres);
    const double rows = std::ceil((top - bottom) / grid.cellMetres);
    // Checked in floating point, before any size is taken as an integer.
    if (columns * rows > static_cast<double>(kMaxMapCells)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "a map of %.0f x %.0f cells at %g km is more than the %lld cells a map may "
                      "have: give a coarser --resolution or a smaller --area",
                      columns, rows, resolutionKm, static_cast<long long>(kMaxMapCells));
        return tulma::fail(MapError{MapProblem::TooLarge, text});
    }
    grid.width = std::max(1, static_cast<int>(columns));
    grid.height = std::max(1, static_cast<int>(rows));
    // The cells centred on the extent.
    grid.left = 0.5 * (left + right) - 0.5 * grid.width * grid.cellMetres;
    // Rounding up leaves spare ground, shared equally by both sides: an extent from 0 to 2500 m in
    // 1000 m cells takes 3 rows, and the top is at 1250 + 1500 = 2750.
    grid.top = 0.5 * (bottom + top) + 0.5 * grid.height * grid.cellMetres;
    return grid;
}

} // namespace

tulma::Result<MapGrid, MapError> gridOfArea(ProjectionKind kind, const MapArea& asked,
                                            double resolutionKm) {
    const MapArea area = withinProjection(kind, asked);
    // Also true when clipping leaves a single parallel, as for an area from 85 to 90.
    if (area.south >= area.north)
        return tulma::fail(
            MapError{MapProblem::BadOption, "the area " + describeArea(asked) +
                                                " lies beyond what Mercator's map can hold"});
    // Messages quote the area as asked, not as clipped.
    return gridOver(kind, area, edgeOf(area), resolutionKm, "the area " + describeArea(asked));
}

tulma::Result<MapGrid, MapError>
gridFittingPass(ProjectionKind kind, const geo::PassGeolocation& pass, double resolutionKm) {
    if (pass.lines <= 0 || pass.points.empty())
        return tulma::fail(MapError{MapProblem::NothingSeen, "the pass has no located lines"});
    // The extent of the pass's own points: a pass slanting across the parallels, or seen in a
    // polar projection, covers less of the map than the area of its latitudes and longitudes.
    MapArea area{90.0, 180.0, -90.0, -180.0};
    std::vector<std::pair<double, double>> points;
    points.reserve(pass.points.size());
    for (const geo::Vec3& point : pass.points) {
        geo::LatLon where = geo::latLonOfSurfacePoint(point);
        area.south = std::min(area.south, where.latitude);
        area.north = std::max(area.north, where.latitude);
        area.west = std::min(area.west, where.longitude);
        area.east = std::max(area.east, where.longitude);
        // A point this near a pole would stretch the map far beyond the limit. It has already
        // widened `area`, but that is clipped below and serves only to find the middle. If no
        // point is left, gridOver() reports that there is no extent.
        if (kind == ProjectionKind::Mercator && std::abs(where.latitude) > kMercatorLimit) continue;
        points.emplace_back(where.latitude, where.longitude);
    }
    return gridOver(kind, withinProjection(kind, area), points, resolutionKm, "the pass");
}

} // namespace maps

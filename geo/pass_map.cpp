#include "geo/pass_map.h"

#include "geo/shorelines.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace geo {

tulma::Result<std::filesystem::path, GeoError> coastlineFile(const MapSettings& settings) {
    if (!settings.coastlines.empty()) return settings.coastlines;
    std::optional<char> resolution = defaultResolution(kShorelineFolder);
    if (!resolution) {
        return tulma::fail(
            GeoError{GeoProblem::MissingData,
                     std::string("no coastlines in ") + kShorelineFolder +
                         " (install gmt-gshhg-low, or name a file with --coastlines)"});
    }
    return std::filesystem::path(kShorelineFolder) / coastlineFileName(*resolution);
}

std::optional<std::filesystem::path> borderFileBeside(const std::filesystem::path& coastlines) {
    std::string name = coastlines.filename().string();
    const std::string prefix = "binned_GSHHS_";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    std::filesystem::path borders =
        coastlines.parent_path() / ("binned_border_" + name.substr(prefix.size()));
    std::error_code error;
    if (!std::filesystem::is_regular_file(borders, error)) return std::nullopt;
    return borders;
}

tulma::Result<std::vector<MapMark>, GeoError> mapMarks(const PassGeolocation& pass,
                                                       const MapSettings& settings) {
    auto coastPath = coastlineFile(settings);
    if (!coastPath.has_value()) return tulma::fail(coastPath.error());
    auto seen = binsSeenBy(pass);
    const GroundBox box = groundBoxOf(pass);
    // Land against sea, and lakes.
    auto coast = readShorelines(*coastPath, seen, 2);
    if (!coast.has_value()) return tulma::fail(coast.error());
    std::vector<MapMark> marks = marksOf(pass, box, *coast, MapFeature::Coastline);
    if (auto borderPath = borderFileBeside(*coastPath)) {
        auto borders = readShorelines(*borderPath, seen, 1);
        if (!borders.has_value()) return tulma::fail(borders.error());
        std::vector<MapMark> more = marksOf(pass, box, *borders, MapFeature::Border);
        marks.insert(marks.end(), more.begin(), more.end());
    }
    if (settings.gridDegrees > 0.0) {
        std::vector<MapMark> grid =
            marksOf(pass, box, graticule(settings.gridDegrees, seen), MapFeature::Grid);
        // The grid first, so that coasts and borders are painted over it.
        grid.insert(grid.end(), marks.begin(), marks.end());
        marks = std::move(grid);
    }
    return marks;
}

} // namespace geo

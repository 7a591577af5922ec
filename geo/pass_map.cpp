#include "geo/pass_map.h"

#include "geo/netcdf_library.h"
#include "geo/shorelines.h"
#include "threads/work_beside.h"

#include <algorithm>
#include <iterator>
#include <string>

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

namespace {

// The lines of a coastline file and of the border file beside it, when there is one.
struct MapLines {
    std::vector<MapLine> coast;
    std::vector<MapLine> borders;
};

tulma::Result<MapLines, GeoError> readMapLines(const std::filesystem::path& coastPath,
                                               const std::function<bool(BinBox)>& seen) {
    MapLines lines;
    // Land against sea, and lakes.
    auto coast = readShorelines(coastPath, seen, 2);
    if (!coast.has_value()) return tulma::fail(coast.error());
    lines.coast = std::move(*coast);
    if (auto borderPath = borderFileBeside(coastPath)) {
        auto borders = readShorelines(*borderPath, seen, 1);
        if (!borders.has_value()) return tulma::fail(borders.error());
        lines.borders = std::move(*borders);
    }
    return lines;
}

// The marks of `lines` in two halves at once: each half's marks are in order and each once, and
// so are those of both merged (a line's marks depend on its own points alone).
std::vector<MapMark> marksInHalves(const PassGeolocation& pass, const GroundBox& box,
                                   const std::vector<MapLine>& lines, MapFeature feature) {
    const std::span<const MapLine> all(lines);
    const std::size_t half = all.size() / 2;
    auto firstMarks =
        threads::startBeside([&] { return marksOf(pass, box, all.first(half), feature); });
    std::vector<MapMark> secondMarks = marksOf(pass, box, all.subspan(half), feature);
    std::vector<MapMark> a = firstMarks.get();
    std::vector<MapMark> marks;
    marks.reserve(a.size() + secondMarks.size());
    auto before = [](const MapMark& x, const MapMark& y) {
        return x.line != y.line ? x.line < y.line : x.word < y.word;
    };
    std::set_union(a.begin(), a.end(), secondMarks.begin(), secondMarks.end(),
                   std::back_inserter(marks), before);
    return marks;
}

} // namespace

tulma::Result<std::vector<MapMark>, GeoError> mapMarks(const PassGeolocation& pass,
                                                       const MapSettings& settings) {
    auto coastPath = coastlineFile(settings);
    if (!coastPath.has_value()) return tulma::fail(coastPath.error());
    // netCDF's library loaded while the pass's bins are found (a failure is told by the reading).
    auto loading = threads::startBeside([] { return netcdfLibrary().has_value(); });
    auto seen = binsSeenBy(pass);
    // The files are read while the grid is drawn, and the coasts are drawn in two halves at
    // once while the borders are: the pixels are those of one thread's drawing.
    auto reading = threads::startBeside([&] { return readMapLines(*coastPath, seen); });
    const GroundBox box = groundBoxOf(pass);
    std::vector<MapMark> marks;
    if (settings.gridDegrees > 0.0) {
        // The grid first, so that coasts and borders are painted over it.
        marks = marksOf(pass, box, graticule(settings.gridDegrees, seen), MapFeature::Grid);
    }
    auto lines = reading.get();
    if (!lines.has_value()) return tulma::fail(lines.error());
    auto borderMarks = threads::startBeside(
        [&] { return marksOf(pass, box, lines->borders, MapFeature::Border); });
    std::vector<MapMark> coast = marksInHalves(pass, box, lines->coast, MapFeature::Coastline);
    std::vector<MapMark> borders = borderMarks.get();
    marks.insert(marks.end(), coast.begin(), coast.end());
    marks.insert(marks.end(), borders.begin(), borders.end());
    return marks;
}

} // namespace geo

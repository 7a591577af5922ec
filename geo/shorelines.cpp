/*
 * Turns a binned netCDF file of coastlines or borders into lines of latitude and longitude in
 * degrees. readShorelines checks the file and its bin layout, asks the caller which bins it wants,
 * joins neighbouring ones into runs, then reads each run's pieces and points through readSlice and
 * places the points within their bins. The library's lock is held from before the file is opened
 * until after it is closed. A failure on the way gives an error and no partial list. The name
 * functions and defaultResolution serve the callers that must find a file first.
 */
#include "geo/shorelines.h"

#include "geo/netcdf_library.h"

#include <cstdint>
#include <system_error>

namespace geo {
namespace {

// An open netCDF file, closed when it goes.
class NetcdfFile {
public:
    NetcdfFile(const NetcdfLibrary& netcdf, int id) : netcdf_(netcdf), id_(id) {}
    ~NetcdfFile() { netcdf_.close(id_); }
    // Not copied, since two owners would close the same id twice.
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;
    int id() const { return id_; }

private:
    const NetcdfLibrary& netcdf_;
    int id_;
};

GeoError unreadable(const std::filesystem::path& file, const std::string& why) {
    return {GeoProblem::UnreadableData, "cannot read " + file.string() + ": " + why};
}

// A variable's values [start, start + count), or nothing (the reason in `why`).
template <typename T>
bool readSlice(const NetcdfLibrary& netcdf, int file, const char* name, std::size_t start,
               std::size_t count, std::vector<T>& out, std::string& why) {
    int variable = 0;
    int status = netcdf.variableId(file, name, &variable);
    if (status != NC_NOERR) {
        why = std::string("no variable ") + name;
        return false;
    }
    out.resize(count);
    // An empty slice succeeds without a read, but the variable must still exist.
    if (count == 0) return true;
    // The element type picks the library call: 16-bit values are read as shorts, the others as
    // ints.
    if constexpr (sizeof(T) == 2) {
        status =
            netcdf.readShorts(file, variable, &start, &count, reinterpret_cast<short*>(out.data()));
    } else {
        status = netcdf.readInts(file, variable, &start, &count, out.data());
    }
    if (status != NC_NOERR) {
        why = std::string(name) + ": " + netcdf.describe(status);
        return false;
    }
    return true;
}

// Tells the two file layouts apart; a failed lookup of whatever kind counts as absent.
bool hasVariable(const NetcdfLibrary& netcdf, int file, const char* name) {
    int variable = 0;
    return netcdf.variableId(file, name, &variable) == NC_NOERR;
}

// Bins run eastward from longitude 0, row after row from the north pole down.
BinBox boxOfBin(std::size_t bin, int32_t binsAcross, double binSize) {
    auto across = static_cast<std::size_t>(binsAcross);
    return {90.0 - static_cast<double>(bin / across + 1) * binSize,
            static_cast<double>(bin % across) * binSize, binSize};
}

} // namespace

std::string coastlineFileName(char resolution) {
    return std::string("binned_GSHHS_") + resolution + ".nc";
}
std::string borderFileName(char resolution) {
    return std::string("binned_border_") + resolution + ".nc";
}

std::optional<char> defaultResolution(const std::filesystem::path& folder) {
    // The order is the preference: intermediate, then the cruder two, and the finer two only where
    // none of those is there.
    for (char resolution : {'i', 'l', 'c', 'h', 'f'}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / coastlineFileName(resolution), error)) {
            return resolution;
        }
    }
    return std::nullopt;
}

tulma::Result<std::vector<MapLine>, GeoError>
readShorelines(const std::filesystem::path& file, const std::function<bool(BinBox)>& wanted,
               int maxLevel) {
    std::error_code error;
    // Asked before the library is loaded, so that a missing file is told as missing data with a
    // hint on installing it, not as a netCDF error.
    if (!std::filesystem::is_regular_file(file, error)) {
        return tulma::fail(
            GeoError{GeoProblem::MissingData, file.string() +
                                                  " is not there (Debian's gmt-gshhg-low installs "
                                                  "coastlines and borders in " +
                                                  std::string(kShorelineFolder) + ")"});
    }
    auto library = netcdfLibrary();
    if (!library.has_value()) return tulma::fail(library.error());
    const NetcdfLibrary& nc = **library;
    // Declared before the NetcdfFile below, so it is released after the file is closed, on the
    // early returns too. `wanted` is called while it is held and must not take the same lock.
    std::lock_guard<std::mutex> one(*nc.lock);
    int id = 0;
    int status = nc.open(file.c_str(), NC_NOWRITE, &id);
    if (status != NC_NOERR) return tulma::fail(unreadable(file, nc.describe(status)));
    NetcdfFile netcdf(nc, id);

    std::string why;
    std::vector<int32_t> binMinutes, binsAcross, binsDown;
    // Reading stops at the first variable that fails, so `why` names that one.
    if (!readSlice(nc, id, "Bin_size_in_minutes", 0, 1, binMinutes, why) ||
        !readSlice(nc, id, "N_bins_in_360_longitude_range", 0, 1, binsAcross, why) ||
        !readSlice(nc, id, "N_bins_in_180_degree_latitude_range", 0, 1, binsDown, why)) {
        return tulma::fail(unreadable(file, "not GSHHG's binned lines (" + why + ")"));
    }
    // 600 minutes make 10 degrees; 36 bins across and 18 down then give exactly 360 and 180, and
    // 648 bins in all. The later arithmetic on bin numbers relies on this full cover.
    double binSize = binMinutes[0] / 60.0;
    if (binSize <= 0.0 || binsAcross[0] <= 0 || binsDown[0] <= 0 ||
        binsAcross[0] * binSize != 360.0 || binsDown[0] * binSize != 180.0) {
        return tulma::fail(unreadable(file, "its bins do not cover the globe"));
    }
    std::size_t bins =
        static_cast<std::size_t>(binsAcross[0]) * static_cast<std::size_t>(binsDown[0]);
    std::vector<int32_t> firstSegment;
    std::vector<int16_t> segmentsInBin;
    if (!readSlice(nc, id, "Id_of_first_segment_in_a_bin", 0, bins, firstSegment, why) ||
        !readSlice(nc, id, "N_segments_in_a_bin", 0, bins, segmentsInBin, why)) {
        return tulma::fail(unreadable(file, why));
    }
    // Coastlines pack each piece's points, level and sides into one number; borders keep them
    // in variables of their own.
    bool packed = hasVariable(nc, id, "Embedded_npts_levels_exit_entry_for_a_segment");
    // A point's offset is an unsigned 16-bit fraction of its bin: 0 is the south or west edge,
    // 65535 the opposite one.
    double scale = binSize / 65535.0;

    // The wanted bins in runs whose pieces follow one another in the file: each run's pieces
    // and points are read at once.
    struct Run {
        std::size_t firstBin;
        std::size_t lastBin;
    };
    std::vector<Run> runs;
    for (std::size_t bin = 0; bin < bins; ++bin) {
        // Bins without pieces never enter a run, so a run holds at least one piece, and the
        // indexing by count - 1 below relies on that.
        if (segmentsInBin[bin] <= 0) continue;
        BinBox box = boxOfBin(bin, binsAcross[0], binSize);
        if (!wanted(box)) continue;
        if (!runs.empty()) {
            std::size_t last = runs.back().lastBin;
            // A bin joins the run only if it is the next bin and its pieces start where the last
            // one's end: with pieces 100 to 106 in bin 4, bin 5 joins when its first is 107. The
            // sum is made in 64 bits so that it cannot overflow.
            if (last + 1 == bin && static_cast<int64_t>(firstSegment[last]) + segmentsInBin[last] ==
                                       firstSegment[bin]) {
                runs.back().lastBin = bin;
                continue;
            }
        }
        runs.push_back({bin, bin});
    }

    std::vector<MapLine> lines;
    // Kept outside the loop so that their storage is used again from run to run; readSlice sets
    // their size each time.
    std::vector<int32_t> firstPoint, packedInfo;
    std::vector<int16_t> pointCounts, levels, relLon, relLat;
    for (const Run& run : runs) {
        auto first = static_cast<std::size_t>(firstSegment[run.firstBin]);
        // From the run's first piece to the end of its last bin: a first piece of 100 and a last
        // bin starting at 107 with 3 pieces give 10.
        auto count = static_cast<std::size_t>(firstSegment[run.lastBin]) +
                     static_cast<std::size_t>(segmentsInBin[run.lastBin]) - first;
        if (!readSlice(nc, id, "Id_of_first_point_in_a_segment", first, count, firstPoint, why)) {
            return tulma::fail(unreadable(file, why));
        }
        // Both layouts are brought to these two lists, so the code after the branch need not know
        // which one the file has.
        std::vector<int> pieceLevels(count);
        std::vector<std::size_t> piecePoints(count);
        if (packed) {
            if (!readSlice(nc, id, "Embedded_npts_levels_exit_entry_for_a_segment", first, count,
                           packedInfo, why)) {
                return tulma::fail(unreadable(file, why));
            }
            for (std::size_t s = 0; s < count; ++s) {
                // Unsigned, so that the shift brings in zeros. The point count lies from bit 9 up
                // and the level in bits 6 to 8: 2688 gives 2688 >> 9 = 5 points and (2688 >> 6) &
                // 7 = level 2.
                auto info = static_cast<uint32_t>(packedInfo[s]);
                piecePoints[s] = info >> 9;
                pieceLevels[s] = static_cast<int>((info >> 6) & 7u);
            }
        } else {
            if (!readSlice(nc, id, "N_points_for_a_segment", first, count, pointCounts, why) ||
                !readSlice(nc, id, "Hierarchial_level_of_a_segment", first, count, levels, why)) {
                return tulma::fail(unreadable(file, why));
            }
            for (std::size_t s = 0; s < count; ++s) {
                // Through unsigned, so that a count above 32767 survives its signed storage:
                // -25536 is 40000.
                piecePoints[s] = static_cast<uint16_t>(pointCounts[s]);
                pieceLevels[s] = levels[s];
            }
        }
        // The run's points are read at once: its pieces' points follow one another.
        std::size_t runFirstPoint = static_cast<std::size_t>(firstPoint[0]);
        std::size_t runPoints = static_cast<std::size_t>(firstPoint[count - 1]) +
                                piecePoints[count - 1] - runFirstPoint;
        if (!readSlice(nc, id, "Relative_longitude_from_SW_corner_of_bin", runFirstPoint, runPoints,
                       relLon, why) ||
            !readSlice(nc, id, "Relative_latitude_from_SW_corner_of_bin", runFirstPoint, runPoints,
                       relLat, why)) {
            return tulma::fail(unreadable(file, why));
        }
        // Counts pieces through the whole run and is not reset at a new bin; it stays in step
        // because the run's bins have their pieces one after another.
        std::size_t s = 0;
        for (std::size_t bin = run.firstBin; bin <= run.lastBin; ++bin) {
            if (segmentsInBin[bin] <= 0) continue;
            BinBox box = boxOfBin(bin, binsAcross[0], binSize);
            std::size_t binEnd = s + static_cast<std::size_t>(segmentsInBin[bin]);
            for (; s < binEnd; ++s) {
                // A piece of fewer than two points makes no line.
                if (pieceLevels[s] > maxLevel || piecePoints[s] < 2) continue;
                // Wraps round if the piece starts before the run's first point; the test below
                // refuses that case before `from` is used as an index.
                std::size_t from = static_cast<std::size_t>(firstPoint[s]) - runFirstPoint;
                if (static_cast<std::size_t>(firstPoint[s]) < runFirstPoint ||
                    from + piecePoints[s] > runPoints) {
                    return tulma::fail(
                        unreadable(file, "a piece of line lies outside its bin's points"));
                }
                MapLine line;
                line.level = pieceLevels[s];
                line.points.reserve(piecePoints[s]);
                for (std::size_t p = from; p < from + piecePoints[s]; ++p) {
                    // The cast undoes the signed storage, as offsets in the bin's upper half are
                    // stored as negative numbers. Bins run from 0 to 360 degrees east, so
                    // longitudes beyond 180 are turned negative: 200 becomes -160, while exactly
                    // 180 stays.
                    double longitude = box.west + static_cast<uint16_t>(relLon[p]) * scale;
                    if (longitude > 180.0) longitude -= 360.0;
                    line.points.push_back(
                        {box.south + static_cast<uint16_t>(relLat[p]) * scale, longitude});
                }
                lines.push_back(std::move(line));
            }
        }
    }
    // Empty, and no failure, when no wanted bin holds a line of these levels.
    return lines;
}

} // namespace geo

// GSHHG's coastlines and borders as Debian installs them, read through the bins: places whose
// position is known lie on the lines read, places far from any coast lie far from them, the
// bins asked for are the only ones read, and files that are missing or of another kind fail.
#include "geo/ellipsoid.h"
#include "geo/shorelines.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace {

const std::filesystem::path kFolder = geo::kShorelineFolder;

// Measures to the lines' points, not to the segments between them, so the result can exceed the
// true distance to the line by an amount that depends on the point spacing. With no points at all
// it is infinity.
double nearestKm(const std::vector<geo::MapLine>& lines, geo::LatLon place) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const geo::MapLine& line : lines) {
        for (geo::LatLon point : line.points) {
            nearest = std::min(nearest, geo::groundDistanceKm(point, place));
        }
    }
    return nearest;
}

// Accepts every bin. A failed read is recorded without stopping the test and gives an empty list,
// so callers go on to their own checks with nothing in it.
std::vector<geo::MapLine> everything(const std::filesystem::path& file, int maxLevel) {
    auto read = geo::readShorelines(
        file, [](geo::BinBox) { return true; }, maxLevel);
    EXPECT_TRUE(read.has_value()) << (read.has_value() ? "" : read.error().message);
    return read.has_value() ? *read : std::vector<geo::MapLine>{};
}

TEST(Shorelines, CapesAndStraitsLieOnTheCoastAndOpenSeaAndDesertFarFromIt) {
    std::vector<geo::MapLine> coast = everything(kFolder / geo::coastlineFileName('i'), 1);
    struct Place {
        const char* name;
        geo::LatLon where;
        double atLeastKm;
        double atMostKm;
    };
    // The capes' bound of 3 km leaves room for rounded positions and for the spacing of points.
    // The 1e9 of the open places is still a real bound: an empty read gives infinity and fails it.
    const Place places[] = {
        {"Cabo da Roca", {38.78, -9.50}, 0.0, 3.0},
        {"Cape Agulhas", {-34.83, 20.00}, 0.0, 3.0},
        {"Cape Horn", {-55.98, -67.27}, 0.0, 3.0},
        {"North Cape", {71.17, 25.78}, 0.0, 3.0},
        {"Cape York", {-10.69, 142.53}, 0.0, 3.0},
        {"the Atlantic at 0 N 30 W", {0.0, -30.0}, 400.0, 1e9},
        {"the Sahara at 23 N 10 E", {23.0, 10.0}, 700.0, 1e9},
    };
    for (const Place& place : places) {
        double km = nearestKm(coast, place.where);
        EXPECT_GE(km, place.atLeastKm) << place.name;
        EXPECT_LE(km, place.atMostKm) << place.name;
    }
}

TEST(Shorelines, BordersMeetWhereCountriesMeet) {
    std::vector<geo::MapLine> borders = everything(kFolder / geo::borderFileName('i'), 1);
    // Where France, Germany and Switzerland meet, at Basel; and a coast far from any border.
    EXPECT_LE(nearestKm(borders, {47.590, 7.589}), 3.0);
    // An empty list would pass this lower bound with infinity, but the Basel check above fails on
    // it first.
    EXPECT_GE(nearestKm(borders, {-25.0, 135.0}), 500.0);
}

TEST(Shorelines, OnlyTheBinsAskedForAreRead) {
    std::vector<geo::BinBox> asked;
    auto read = geo::readShorelines(
        kFolder / geo::coastlineFileName('l'),
        [&](geo::BinBox box) {
            // Recorded before the decision, so that refused bins are listed too and the checks at
            // the end see each bin offered.
            asked.push_back(box);
            // Bins count west from 0 to 360, so 350 is 10 W, while the points below come back as
            // -10 to 0. Exact comparison works because multiples of ten are exact in a double.
            return box.south == 30.0 && box.west == 350.0; // 30..40 N, 10 W..0
        },
        4);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->empty());
    for (const geo::MapLine& line : *read) {
        for (geo::LatLon point : line.points) {
            EXPECT_GE(point.latitude, 30.0);
            EXPECT_LE(point.latitude, 40.0);
            EXPECT_GE(point.longitude, -10.0);
            EXPECT_LE(point.longitude, 0.0);
        }
    }
    // Every bin was offered that holds lines, each 10 degrees, none twice.
    for (const geo::BinBox& box : asked) EXPECT_EQ(box.size, 10.0);
    // adjacent_find compares neighbours only, so equal bins must first be brought together by
    // sorting on south, then west.
    std::sort(asked.begin(), asked.end(), [](auto a, auto b) {
        return a.south != b.south ? a.south < b.south : a.west < b.west;
    });
    EXPECT_EQ(
        std::adjacent_find(asked.begin(), asked.end(),
                           [](auto a, auto b) { return a.south == b.south && a.west == b.west; }),
        asked.end());
}

TEST(Shorelines, MissingAndForeignFilesSayWhy) {
    TempFolder folder;
    auto missing = geo::readShorelines(
        folder / "binned_GSHHS_x.nc", [](geo::BinBox) { return true; }, 1);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().problem, geo::GeoProblem::MissingData);
    EXPECT_NE(missing.error().message.find("binned_GSHHS_x.nc"), std::string::npos);
    EXPECT_NE(missing.error().message.find("gmt-gshhg"), std::string::npos);

    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(folder / "text.nc") << "not a netCDF file\n";
    auto foreign = geo::readShorelines(
        folder / "text.nc", [](geo::BinBox) { return true; }, 1);
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().problem, geo::GeoProblem::UnreadableData);
    EXPECT_NE(foreign.error().message.find("text.nc"), std::string::npos);
}

TEST(Shorelines, TheDefaultResolutionIsTheFinestUpToIntermediate) {
    TempFolder folder;
    EXPECT_FALSE(geo::defaultResolution(folder.path()));
    // One byte is enough: the choice goes by which files are there, not by what they hold.
    std::ofstream(folder / geo::coastlineFileName('c')) << "x";
    EXPECT_EQ(geo::defaultResolution(folder.path()), 'c');
    // With c, f and l present the answer is l: finer than c, while f lies beyond intermediate and
    // is passed over.
    std::ofstream(folder / geo::coastlineFileName('f')) << "x";
    std::ofstream(folder / geo::coastlineFileName('l')) << "x";
    EXPECT_EQ(geo::defaultResolution(folder.path()), 'l');
    EXPECT_EQ(geo::defaultResolution(kFolder), 'i');
}

} // namespace

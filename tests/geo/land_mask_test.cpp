// Land and water from GSHHG's coastlines: cities inland are land, open seas, an inland sea and
// a great lake are water, islands are land; a missing file is an error.
#include "geo/land_mask.h"
#include "geo/shorelines.h"

#include <gtest/gtest.h>

namespace {

TEST(LandMask, PlacesOnLandAndOnWater) {
    auto mask =
        geo::landMaskOf(std::filesystem::path(geo::kShorelineFolder) / geo::coastlineFileName('l'),
                        -60.0, 75.0, 0.05);
    ASSERT_TRUE(mask.has_value()) << mask.error().message;
    struct Place {
        const char* name;
        geo::LatLon where;
        bool land;
    };
    const Place places[] = {
        {"Paris", {48.85, 2.35}, true},
        {"Madrid", {40.42, -3.70}, true},
        {"Moscow", {55.75, 37.62}, true},
        {"Denver", {39.74, -104.99}, true},
        {"Nairobi", {-1.29, 36.82}, true},
        {"Alice Springs", {-23.70, 133.88}, true},
        {"Reykjavik's hinterland", {64.0, -20.0}, true},
        {"Sicily", {37.5, 14.0}, true},
        {"Tasmania", {-42.0, 146.5}, true},
        {"Honshu", {36.0, 138.5}, true},
        {"the mid-Atlantic", {30.0, -40.0}, false},
        {"the Ionian Sea", {36.0, 19.0}, false},
        {"the Pacific", {0.0, -140.0}, false},
        {"the Bay of Biscay", {45.5, -4.0}, false},
        {"the Caspian Sea", {42.0, 50.5}, false},
        {"Lake Victoria", {-1.0, 33.0}, false},
        {"the North Sea", {56.0, 3.0}, false},
        {"the Tasman Sea", {-38.0, 160.0}, false},
    };
    for (const Place& place : places)
        EXPECT_EQ(mask->isLand(place.where), place.land) << place.name;
    // Out of the mask's span: water, as nothing is known there.
    EXPECT_FALSE(mask->isLand({80.0, 20.0}));
}

TEST(LandMask, AMissingFileIsAnError) {
    auto mask = geo::landMaskOf("no-such-coast.nc", 0.0, 10.0, 0.1);
    ASSERT_FALSE(mask.has_value());
    EXPECT_EQ(mask.error().problem, geo::GeoProblem::MissingData);
}

} // namespace

// The box about a pass's picture against the inverse itself: every place the inverse finds a
// picture point for lies in the box, at the picture's edges and corners and a little past them
// most of all; places the pass does not see lie outside it.
#include "geo/ellipsoid.h"
#include "geo/ground_box.h"
#include "geo/pass_geolocation.h"
#include "tests/geo/circular_orbit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct BoxCase {
    const char* name;
    double inclination;
    double phase;
    int lines;
};

class GroundBoxOfPass : public ::testing::TestWithParam<BoxCase> {};

TEST_P(GroundBoxOfPass, HoldsEveryPlaceTheInverseFinds) {
    const BoxCase& c = GetParam();
    geo::Ephemeris orbit = [&](double s) { return circularOrbit(s, c.inclination, c.phase); };
    geo::PassGeolocation pass =
        geo::locatePass(orbit, geo::Attitude{-3.45, 0.0, 0.0, -1.0}, c.lines);
    geo::GroundBox box = geo::groundBoxOf(pass);
    const double last = c.lines - 1;
    // Places about the picture's edges: its words at and beyond the first and last lines, and
    // its lines at the first and last words, each moved a few kilometres each way on the ground.
    std::vector<geo::Vec3> places;
    auto around = [&](double line, double word) {
        geo::Vec3 at = geo::pointOfWord(pass, line, word);
        geo::Vec3 alongLines =
            geo::pointOfWord(pass, line + 1.0, word) - geo::pointOfWord(pass, line, word);
        geo::Vec3 alongWords =
            geo::pointOfWord(pass, line, word + 1.0) - geo::pointOfWord(pass, line, word - 1.0);
        for (double km : {0.0, 0.5, 1.0, 2.0, 4.0, 8.0}) {
            for (geo::Vec3 way : {alongLines, -1.0 * alongLines, alongWords, -1.0 * alongWords}) {
                if (geo::norm(way) == 0.0) continue;
                geo::Vec3 moved = at + (km / geo::norm(way)) * way;
                places.push_back(geo::surfacePointOf(geo::latLonOfSurfacePoint(moved)));
            }
        }
    };
    for (double line : {-1.0, -0.5, 0.0, 0.4, last - 0.4, last, last + 0.5, last + 1.0}) {
        for (double word = 0.0; word <= 908.0; word += 22.7) around(line, word);
        around(line, 908.0);
    }
    for (double line = 0.0; line <= last; line += last / 37.0) {
        for (double word : {0.0, 0.3, 454.0, 907.7, 908.0}) around(line, word);
    }
    int found = 0;
    for (geo::Vec3 place : places) {
        if (!geo::pictureOf(pass, place)) continue;
        ++found;
        EXPECT_TRUE(box.contains(place)) << place.x << " " << place.y << " " << place.z;
    }
    EXPECT_GT(found, static_cast<int>(places.size()) / 3);
    // What the pass cannot see: the other side of the Earth.
    geo::LatLon middle = geo::latLonOfWord(pass, last / 2, 454);
    EXPECT_FALSE(box.contains(geo::surfacePointOf({-middle.latitude, middle.longitude + 180.0})));
}

INSTANTIATE_TEST_SUITE_P(Passes, GroundBoxOfPass,
                         ::testing::Values(BoxCase{"TwoMinutes", 98.7, 0.3, 240},
                                           BoxCase{"OverThePole", 98.7, 1.57, 1800},
                                           BoxCase{"LowInclination", 45.0, 0.0, 600}),
                         [](const ::testing::TestParamInfo<BoxCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(GroundBox, APassOfFewerThanTwoLinesHoldsNothing) {
    geo::Ephemeris orbit = [](double s) { return circularOrbit(s, 98.7); };
    geo::PassGeolocation pass = geo::locatePass(orbit, geo::Attitude{}, 1);
    geo::GroundBox box = geo::groundBoxOf(pass);
    EXPECT_FALSE(box.contains(geo::pointOfWord(pass, 0, 454)));
}

} // namespace

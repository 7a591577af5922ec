// The orbit against second models that share no code with it: python3-sgp4's TEME states, and
// pyorbital's sub-satellite points (its own SGP4, sidereal time and WGS-84 latitude), for
// element sets like those of NOAA-15, 18 and 19, over days on either side of their epochs.
#include "orbit/element_file.h"
#include "orbit/satellite_orbit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Element sets shaped as these satellites' are (inclination, height, drag, either sign of B*).
constexpr const char* kNoaaLikeSets = R"(NOAA 15
1 25338U 98030A   21071.45833333  .00000034  00000-0  33000-4 0  9991
2 25338  98.6800 100.2000 0010200 200.1000 160.0000 14.26000000190003
NOAA 18
1 28654U 05018A   19237.70000000  .00000052  00000-0  51000-4 0  9995
2 28654  99.0500 290.5000 0014500  90.2000 270.0000 14.12500000730009
NOAA 19
1 33591U 09005A   23100.25000000 -.00000012  00000-0 -12000-4 0  9990
2 33591  99.1900  10.0000 0013900 300.0000  60.0000 14.12000000750004
)";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The distance between two points of a sphere of the Earth's mean radius (km): a yardstick
// independent of the ellipsoid code under test.
double groundDistanceKm(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = std::numbers::pi / 180;
    const double h = std::pow(std::sin((lat2 - lat1) * rad / 2), 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) *
                         std::pow(std::sin((lon2 - lon1) * rad / 2), 2);
    return 2 * 6371.0 * std::asin(std::sqrt(h));
}

TEST(Sgp4SecondModel, NoaaLikeSetsAgreeWithPythonSgp4AndPyorbital) {
    const auto sets = orbit::parseElementSets(kNoaaLikeSets);
    ASSERT_TRUE(sets.has_value()) << sets.error().message;
    const auto lines = linesOf(kNoaaLikeSets);
    ASSERT_EQ(sets->size(), 3u);

    struct Sample {
        std::size_t set;
        orbit::UtcTime time;
    };
    std::vector<Sample> samples;
    std::ostringstream requests;
    requests << std::setprecision(17);
    for (std::size_t i = 0; i < sets->size(); ++i) {
        // Two days before the epoch to three after, every 37 minutes (all over the orbit).
        for (double minutes = -2 * 1440; minutes <= 3 * 1440; minutes += 37) {
            const orbit::UtcTime time = (*sets)[i].epoch + minutes * 60;
            samples.push_back({i, time});
            // Each instant, and 5 s either side of it: the difference of pyorbital's latitudes
            // there tells the way it goes (a central difference, right at the turning points).
            for (double later : {0.0, -5.0, 5.0}) {
                requests << lines[3 * i + 1] << '|' << lines[3 * i + 2] << '|'
                         << (time + later).secondsSince1970 << '\n';
            }
        }
    }
    TempFolder folder;
    const ToolRun run =
        runTool(TULMA_ORBIT_PYTHON, {TULMA_ORBIT_MODEL_SCRIPT}, folder.path(), requests.str(), 300);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const auto answers = linesOf(run.output);
    ASSERT_EQ(answers.size(), 3 * samples.size());

    double worstPositionKm = 0, worstVelocity = 0, worstGroundKm = 0, worstHeightKm = 0;
    std::set<orbit::PassDirection> directions;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const auto& [setIndex, time] = samples[k];
        SCOPED_TRACE((*sets)[setIndex].name + " at " + orbit::isoText(time));
        std::istringstream fields(answers[3 * k]);
        orbit::Vector3 position, velocity;
        double longitude = 0, latitude = 0, height = 0;
        ASSERT_TRUE(fields >> position.x >> position.y >> position.z >> velocity.x >> velocity.y >>
                    velocity.z >> longitude >> latitude >> height)
            << answers[3 * k];
        double aroundLatitude[2] = {0, 0};
        for (std::size_t side = 0; side < 2; ++side) {
            const std::string& answer = answers[3 * k + 1 + side];
            std::istringstream aroundFields(answer);
            double ignored = 0;
            for (int field = 0; field < 7; ++field) aroundFields >> ignored;
            ASSERT_TRUE(aroundFields >> aroundLatitude[side]) << answer;
        }
        const double earlierLatitude = aroundLatitude[0], laterLatitude = aroundLatitude[1];

        const auto orbitOf = orbit::satelliteOrbit((*sets)[setIndex]);
        ASSERT_TRUE(orbitOf.has_value());
        const auto teme = orbit::sgp4State(orbitOf->model, (time - (*sets)[setIndex].epoch) / 60);
        ASSERT_TRUE(teme.has_value());
        const double positionError = orbit::norm(teme->positionKm - position);
        const double velocityError = orbit::norm(teme->velocityKmPerS - velocity);
        EXPECT_LT(positionError, 1e-3);
        EXPECT_LT(velocityError, 1e-6);

        const auto below = orbit::subSatellitePoint(*orbitOf, time);
        ASSERT_TRUE(below.has_value());
        const double groundError =
            groundDistanceKm(below->latitudeDeg, below->longitudeDeg, latitude, longitude);
        EXPECT_LT(groundError, 0.1);
        EXPECT_LT(std::fabs(below->heightKm - height), 0.1);
        const auto direction = orbit::passDirection(*orbitOf, time);
        ASSERT_TRUE(direction.has_value());
        EXPECT_EQ(*direction, laterLatitude > earlierLatitude ? orbit::PassDirection::Northbound
                                                              : orbit::PassDirection::Southbound)
            << "latitude " << earlierLatitude << " then " << laterLatitude;
        directions.insert(*direction);

        worstPositionKm = std::max(worstPositionKm, positionError);
        worstVelocity = std::max(worstVelocity, velocityError);
        worstGroundKm = std::max(worstGroundKm, groundError);
        worstHeightKm = std::max(worstHeightKm, std::fabs(below->heightKm - height));
    }
    EXPECT_EQ(directions.size(), 2u) << "both ways are sampled";
    std::cout << "worst against python3-sgp4: " << worstPositionKm * 1e6 << " mm, "
              << worstVelocity * 1e9
              << " um/s; against pyorbital's sub-satellite point: " << worstGroundKm * 1e3
              << " m on the ground, " << worstHeightKm * 1e3 << " m in height\n";
}

} // namespace

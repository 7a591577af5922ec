// A pass's words on the ground against pyorbital's AVHRR geometry, given the same satellite
// states: whole 15-minute passes of each satellite, north- and southbound, with no attitude
// corrections (pyorbital has none). Then the grid's interpolation against exact lines of sight,
// and the inverse (ground to picture) against the grid.
#include "geo/attitude.h"
#include "geo/ellipsoid.h"
#include "geo/orbit_pass.h"
#include "geo/pass_geolocation.h"
#include "geo/scan_words.h"
#include "orbit/element_file.h"
#include "tests/geo/circular_orbit.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds the pass geolocation against two references. One is pyorbital, run as a separate program:
// pyorbitalPass parses its output into ModelLines, ephemerisOf feeds their satellite states to
// geo::locatePass, and worstAgainst takes the largest distances between the two sets of ground
// points. Sharing the states leaves just the scan geometry to differ; another test starts from the
// orbital elements, so the orbit is tested too. The PassGrid tests need no outside program: they
// compare interpolated words with exact lines of sight on a circular orbit, and send ground points
// back through the inverse.
struct ModelLine {
    // Counted from the epoch of the element set, not from the pass's first line; the test through
    // our own orbit adds it to that epoch to get its start time.
    double seconds;
    geo::SatelliteState state;
    geo::LatLon first;
    geo::LatLon middle;
    geo::LatLon last;
};

// Failures are reported with EXPECT and ADD_FAILURE, because a function that returns a value
// cannot use ASSERT. The list may therefore come back short or empty, and callers must check its
// size before indexing it. The optional turns are roll, pitch, yaw and clock offset, in that
// order.
std::vector<ModelLine> pyorbitalPass(const std::string& satellite, const std::string& direction,
                                     int lines, std::vector<std::string> turns = {}) {
    TempFolder folder;
    std::string data = TULMA_GEO_TEST_DATA;
    std::vector<std::string> arguments{data + "/pyorbital_scan.py", data + "/weather.tle",
                                       satellite, direction, std::to_string(lines)};
    arguments.insert(arguments.end(), turns.begin(), turns.end());
    ToolRun run = runTool(TULMA_PYORBITAL_PYTHON, arguments, folder.path(), {}, 300);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    std::vector<ModelLine> out;
    std::istringstream rows(run.output);
    std::string row;
    while (std::getline(rows, row)) {
        std::vector<double> v;
        std::istringstream fields(row);
        std::string field;
        while (std::getline(fields, field, ',')) v.push_back(std::stod(field));
        // Stopping here keeps the indexing below, which reaches v[13], within the row.
        if (v.size() != 14) {
            ADD_FAILURE() << "row: " << row;
            break;
        }
        out.push_back({v[0],
                       {{v[1], v[2], v[3]}, {v[4], v[5], v[6]}, v[7]},
                       {v[8], v[9]},
                       {v[10], v[11]},
                       {v[12], v[13]}});
    }
    EXPECT_EQ(out.size(), static_cast<std::size_t>(lines));
    return out;
}

// The model's own states, line by line, and between lines moved along the velocity (only the
// scan's own 51 ms is ever asked between them).
geo::Ephemeris ephemerisOf(const std::vector<ModelLine>& model) {
    // Holds a reference, so the model must outlive the returned function; it must also have at
    // least one line, or size() - 1 would wrap.
    return [&model](double seconds) {
        auto line = static_cast<std::size_t>(std::lround(seconds / geo::kSecondsPerLine));
        line = std::min(line, model.size() - 1);
        geo::SatelliteState state = model[line].state;
        double off = seconds - static_cast<double>(line) * geo::kSecondsPerLine;
        // A straight step is enough: with an orbital acceleration near 8 m/s², the path bends by
        // about a centimetre in 51 ms. The sidereal angle must advance too, or the Earth would
        // stand still under the moved satellite.
        state.position = state.position + off * state.velocity;
        state.sidereal += off * geo::kEarthRotationRadPerSecond;
        return state;
    };
}

// The name and direction go to the script as they are, while the catalogue number picks the
// element set for our own orbit, so name and number must mean the same satellite.
struct PassCase {
    const char* satellite;
    const char* direction;
    int catalogNumber;
};

struct Worst {
    double middle = 0.0;
    double ends = 0.0;
};

// The model needs at least pass.lines entries, as it is indexed by the pass's line numbers.
Worst worstAgainst(const geo::PassGeolocation& pass, const std::vector<ModelLine>& model) {
    Worst worst;
    for (int line = 0; line < pass.lines; ++line) {
        const ModelLine& m = model[static_cast<std::size_t>(line)];
        worst.middle = std::max(
            worst.middle, geo::groundDistanceKm(geo::latLonOfWord(pass, line, 454), m.middle));
        worst.ends =
            std::max({worst.ends, geo::groundDistanceKm(geo::latLonOfWord(pass, line, 0), m.first),
                      geo::groundDistanceKm(geo::latLonOfWord(pass, line, 908), m.last)});
    }
    return worst;
}

class AgainstPyorbital : public ::testing::TestWithParam<PassCase> {};

TEST_P(AgainstPyorbital, MiddleWithinOneKmAndEndsWithinThreeOverTheWholePass) {
    constexpr int kLines = 1800; // 15 minutes
    std::vector<ModelLine> model =
        pyorbitalPass(GetParam().satellite, GetParam().direction, kLines);
    ASSERT_EQ(model.size(), static_cast<std::size_t>(kLines));
    geo::PassGeolocation pass = geo::locatePass(ephemerisOf(model), geo::Attitude{}, kLines);
    ASSERT_EQ(pass.lines, kLines);
    EXPECT_EQ(pass.northbound, std::string(GetParam().direction) == "northbound");
    // pyorbital's own latitudes say which way the pass went, too.
    EXPECT_EQ(model.back().middle.latitude > model.front().middle.latitude, pass.northbound);
    Worst worst = worstAgainst(pass, model);
    EXPECT_LT(worst.middle, 1.0);
    // The ends get more room because the scan meets the ground obliquely there, and the same small
    // angle covers more kilometres than under the satellite.
    EXPECT_LT(worst.ends, 3.0);
    std::printf(
        "%s %s, pyorbital's states: middle words within %.3f km, end words within %.3f km\n",
        GetParam().satellite, GetParam().direction, worst.middle, worst.ends);
}

// With the satellites' attitude and clock corrections the words move as pyorbital's instrument
// turned by the same roll, pitch and yaw moves them (its scans started the clock's offset
// later): tens of kilometres for NOAA-18's 2 degrees of pitch, and the same within a third of
// a kilometre.
TEST(AgainstPyorbitalTurned, TheCorrectionsMoveTheWordsAsTheyImply) {
    constexpr int kLines = 600;
    geo::Attitude attitude = geo::attitudeOf(18)->attitude;
    std::vector<ModelLine> ideal = pyorbitalPass("NOAA 18", "southbound", kLines);
    std::vector<ModelLine> turned =
        pyorbitalPass("NOAA 18", "southbound", kLines,
                      {std::to_string(attitude.rollDegrees), std::to_string(attitude.pitchDegrees),
                       std::to_string(attitude.yawDegrees), std::to_string(attitude.clockSeconds)});
    ASSERT_EQ(turned.size(), static_cast<std::size_t>(kLines));
    ASSERT_EQ(ideal.size(), static_cast<std::size_t>(kLines));
    // The model's states at the lines' times serve both; the clock moves ours along them.
    std::vector<ModelLine> states = ideal;
    // Clamped at both ends before rounding, because a clock offset can ask for a time before the
    // first line. At -1.0 s the index -2 becomes 0 and off is -1.0, so the first state is moved
    // back one second along its velocity.
    geo::Ephemeris ephemeris = [&states](double seconds) {
        double at =
            std::clamp(seconds / geo::kSecondsPerLine, 0.0, static_cast<double>(states.size() - 1));
        auto line = static_cast<std::size_t>(std::lround(at));
        geo::SatelliteState state = states[line].state;
        double off = seconds - static_cast<double>(line) * geo::kSecondsPerLine;
        state.position = state.position + off * state.velocity;
        state.sidereal += off * geo::kEarthRotationRadPerSecond;
        return state;
    };
    geo::PassGeolocation pass = geo::locatePass(ephemeris, attitude, kLines);
    double moved = 0.0;
    Worst worst;
    // The first four lines, two seconds, are left out: a clock offset can put their scans before
    // the first state, where positions are extrapolated.
    for (int line = 4; line < kLines; ++line) {
        const ModelLine& m = turned[static_cast<std::size_t>(line)];
        moved = std::max(
            moved, geo::groundDistanceKm(m.middle, ideal[static_cast<std::size_t>(line)].middle));
        worst.middle = std::max(
            worst.middle, geo::groundDistanceKm(geo::latLonOfWord(pass, line, 454), m.middle));
        worst.ends =
            std::max({worst.ends, geo::groundDistanceKm(geo::latLonOfWord(pass, line, 0), m.first),
                      geo::groundDistanceKm(geo::latLonOfWord(pass, line, 908), m.last)});
    }
    // Keeps the bounds below meaningful: with the words moved by more than 20 km, a locatePass
    // that ignored the corrections could not stay within 1 km of the turned model.
    EXPECT_GT(moved, 20.0);
    EXPECT_LT(worst.middle, 1.0);
    EXPECT_LT(worst.ends, 3.0);
    std::printf(
        "NOAA 18 with its corrections: moved %.1f km; middle words within %.3f km, ends %.3f km\n",
        moved, worst.middle, worst.ends);
}

// The same passes from the element file through our own SGP4 and sidereal time: the whole
// chain against pyorbital's.
TEST_P(AgainstPyorbital, TheSameFromTheElementsThroughOurOwnOrbit) {
    constexpr int kLines = 1800;
    std::vector<ModelLine> model =
        pyorbitalPass(GetParam().satellite, GetParam().direction, kLines);
    ASSERT_EQ(model.size(), static_cast<std::size_t>(kLines));
    auto sets = orbit::readElementSets(std::string(TULMA_GEO_TEST_DATA) + "/weather.tle");
    ASSERT_TRUE(sets.has_value()) << sets.error().message;
    auto chosen = orbit::nearestElementSet(*sets, GetParam().catalogNumber, (*sets)[0].epoch);
    ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
    auto satellite = orbit::satelliteOrbit(chosen->set);
    ASSERT_TRUE(satellite.has_value());
    // Here the model gives just the start time and the ground points to compare with; its
    // satellite states are not used.
    auto pass = geo::locatePassOnOrbit(*satellite, chosen->set.epoch + model[0].seconds,
                                       geo::Attitude{}, kLines);
    ASSERT_TRUE(pass.has_value()) << pass.error().message;
    EXPECT_EQ(pass->northbound, std::string(GetParam().direction) == "northbound");
    Worst worst = worstAgainst(*pass, model);
    EXPECT_LT(worst.middle, 1.0);
    EXPECT_LT(worst.ends, 3.0);
    std::printf("%s %s, our orbit: middle words within %.3f km, end words within %.3f km\n",
                GetParam().satellite, GetParam().direction, worst.middle, worst.ends);
}

INSTANTIATE_TEST_SUITE_P(EverySatelliteBothWays, AgainstPyorbital,
                         ::testing::Values(PassCase{"NOAA 15", "northbound", 25338},
                                           PassCase{"NOAA 15", "southbound", 25338},
                                           PassCase{"NOAA 18", "northbound", 28654},
                                           PassCase{"NOAA 18", "southbound", 28654},
                                           PassCase{"NOAA 19", "northbound", 33591},
                                           PassCase{"NOAA 19", "southbound", 33591}),
                         [](const ::testing::TestParamInfo<PassCase>& test) {
                             // GoogleTest takes no spaces in test names, so "NOAA 15" northbound
                             // becomes NOAA_15_northbound.
                             std::string name =
                                 std::string(test.param.satellite) + "_" + test.param.direction;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(PassGrid, InterpolatedWordsWithinATenthOfAWordOfTheirExactLinesOfSight) {
    geo::Ephemeris orbit = [](double s) { return circularOrbit(s, 98.7); };
    // The clock offset is 0, so each line's state is the orbit's at line * kSecondsPerLine. The
    // angles are not 0, so the grid and the exact looks must apply them alike.
    geo::Attitude attitude{-2.3, -2.0, -0.1, 0.0};
    geo::PassGeolocation pass = geo::locatePass(orbit, attitude, 40);
    double worst = 0.0;
    for (int line : {0, 17, 39}) {
        geo::SatelliteState state = orbit(line * geo::kSecondsPerLine);
        for (double word = 0.0; word <= 908.0; word += 0.5) {
            geo::Vec3 exact = *geo::lookAtWord(state, attitude, word);
            // Half a word either side, held to the scan: at word 0 the pair is 0 and 0.5, so the
            // span divided by below is 0.5 instead of 1.
            geo::Vec3 before = *geo::lookAtWord(state, attitude, std::max(0.0, word - 0.5));
            geo::Vec3 after = *geo::lookAtWord(state, attitude, std::min(908.0, word + 0.5));
            double wordKm = geo::norm(after - before) /
                            (std::min(908.0, word + 0.5) - std::max(0.0, word - 0.5));
            double miss = geo::norm(geo::pointOfWord(pass, line, word) - exact);
            worst = std::max(worst, miss / wordKm);
        }
    }
    EXPECT_LT(worst, 0.1) << "words";
}

TEST(PassGrid, TheInverseFindsTheLineAndWordOfEveryPlaceThePassSees) {
    geo::Ephemeris orbit = [](double s) { return circularOrbit(s, 98.7); };
    geo::PassGeolocation pass = geo::locatePass(orbit, geo::Attitude{-3.45, 0.0, 0.0, -1.0}, 240);
    for (double line : {0.0, 3.25, 119.5, 238.75}) {
        for (double word : {0.0, 0.5, 120.7, 454.0, 600.1, 907.9, 908.0}) {
            // The ground point comes from the grid itself, so this round trip tests the inverse
            // alone, whatever error the grid has.
            geo::Vec3 ground = geo::pointOfWord(pass, line, word);
            std::optional<geo::PicturePoint> found = geo::pictureOf(pass, ground);
            ASSERT_TRUE(found) << line << " " << word;
            EXPECT_NEAR(found->line, line, 0.02) << word;
            EXPECT_NEAR(found->word, word, 0.02) << line;
        }
    }
    // Places the pass does not see: far off the track, on the other side of the Earth, and
    // three lines' way before the first line.
    geo::LatLon middle = geo::latLonOfWord(pass, 120, 454);
    geo::Vec3 first = geo::pointOfWord(pass, 0, 454);
    geo::Vec3 second = geo::pointOfWord(pass, 1, 454);
    const geo::Vec3 unseen[] = {
        geo::surfacePointOf({middle.latitude, middle.longitude + 40.0}),
        geo::surfacePointOf({-middle.latitude, middle.longitude + 180.0}),
        geo::surfacePointOf(geo::latLonOfSurfacePoint(first + 3.0 * (first - second))),
    };
    for (geo::Vec3 place : unseen) EXPECT_FALSE(geo::pictureOf(pass, place));
}

} // namespace

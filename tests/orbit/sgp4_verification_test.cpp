// SGP4 against the verification cases published with the 2006 revision of Spacetrack Report
// No. 3 (as python3-sgp4 ships them): every near-Earth case's states over its whole span within
// 1 m and 1 mm/s, the cases that decay failing where the published listing stops, and the
// deep-space cases refused.
#include "orbit/element_file.h"
#include "orbit/sgp4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PublishedState {
    double minutes;
    orbit::Vector3 position;
    orbit::Vector3 velocity;
};

struct VerificationCase {
    int catalogNumber = 0;
    std::string line1, line2; // the first 69 columns
    double start = 0, stop = 0, step = 0;
    std::vector<PublishedState> states;
};

std::vector<VerificationCase> readCases() {
    std::vector<VerificationCase> cases;
    std::ifstream tle(TULMA_SGP4_CASES);
    std::string line, line1;
    while (std::getline(tle, line)) {
        if (line.starts_with("1 ")) line1 = line.substr(0, 69);
        if (!line.starts_with("2 ")) continue;
        VerificationCase c;
        c.catalogNumber = std::stoi(line.substr(2, 5));
        c.line1 = line1;
        c.line2 = line.substr(0, 69);
        std::istringstream span(line.substr(69));
        span >> c.start >> c.stop >> c.step;
        cases.push_back(c);
    }
    // The states: a "<catalogue number> xx" line, then "minutes x y z vx vy vz ...".
    std::map<int, std::vector<PublishedState>> states;
    std::ifstream out(TULMA_SGP4_STATES);
    std::vector<PublishedState>* current = nullptr;
    while (std::getline(out, line)) {
        std::istringstream fields(line);
        if (line.find("xx") != std::string::npos) {
            int number = 0;
            fields >> number;
            current = &states[number];
            continue;
        }
        PublishedState s{};
        if (current && fields >> s.minutes >> s.position.x >> s.position.y >> s.position.z >>
                           s.velocity.x >> s.velocity.y >> s.velocity.z) {
            current->push_back(s);
        }
    }
    for (auto& c : cases) c.states = states[c.catalogNumber];
    return cases;
}

double revolutionsPerDay(const VerificationCase& c) { return std::stod(c.line2.substr(52, 11)); }

TEST(Sgp4Verification, NearEarthCasesWithinAMetreAndAMillimetreASecond) {
    const auto cases = readCases();
    ASSERT_GE(cases.size(), 30u) << "the verification file was not read";
    std::set<int> propagated;
    double worstPositionKm = 0, worstVelocityKmPerS = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("catalogue number " + std::to_string(c.catalogNumber));
        const auto sets = orbit::parseElementSets(c.line1 + "\n" + c.line2 + "\n");
        if (!sets) {
            // Three error cases (33333 to 33335) were edited by hand without their checksums;
            // all three are deep-space sets.
            EXPECT_EQ(sets.error().kind, orbit::OrbitErrorKind::MalformedLine);
            EXPECT_NE(sets.error().message.find("checksum"), std::string::npos);
            EXPECT_LT(revolutionsPerDay(c), 6.4);
            continue;
        }
        const auto model = orbit::sgp4Model(sets->front());
        if (!model) {
            EXPECT_EQ(model.error().kind, orbit::OrbitErrorKind::DeepSpace);
            EXPECT_LT(revolutionsPerDay(c), 1440.0 / 220);
            continue;
        }
        EXPECT_GT(revolutionsPerDay(c), 1440.0 / 230);
        propagated.insert(c.catalogNumber);
        ASSERT_FALSE(c.states.empty());
        for (const auto& expected : c.states) {
            const auto state = orbit::sgp4State(*model, expected.minutes);
            ASSERT_TRUE(state.has_value())
                << "at " << expected.minutes << " min: " << state.error().message;
            const double positionError = orbit::norm(state->positionKm - expected.position);
            const double velocityError = orbit::norm(state->velocityKmPerS - expected.velocity);
            EXPECT_LT(positionError, 1e-3) << "at " << expected.minutes << " min";
            EXPECT_LT(velocityError, 1e-6) << "at " << expected.minutes << " min";
            worstPositionKm = std::max(worstPositionKm, positionError);
            worstVelocityKmPerS = std::max(worstVelocityKmPerS, velocityError);
        }
        // A listing that stops before its span's end stops where the satellite decays.
        const double last = c.states.back().minutes;
        if (last + c.step <= c.stop + 1e-9) {
            const auto after = orbit::sgp4State(*model, last + c.step);
            ASSERT_FALSE(after.has_value()) << "no state is published at " << last + c.step;
            EXPECT_EQ(after.error().kind, orbit::OrbitErrorKind::Decayed);
        }
    }
    // The near-Earth cases of the file (periods under 225 minutes), each of them propagated.
    EXPECT_EQ(propagated,
              (std::set<int>{5, 6251, 22312, 28057, 28350, 28872, 29141, 29238, 88888}));
    std::cout << "worst position error " << worstPositionKm * 1e6 << " mm, velocity "
              << worstVelocityKmPerS * 1e9 << " um/s\n";
}

} // namespace

namespace {

// What SGP4 cannot start from is refused with its cause, not propagated into nonsense.
TEST(Sgp4Refusals, DeepSpaceAndImpossibleElements) {
    orbit::ElementSet set;
    set.inclinationDeg = 99;
    set.eccentricity = 0.001;
    set.meanMotionRevsPerDay = 14.1;
    ASSERT_TRUE(orbit::sgp4Model(set).has_value());

    struct Case {
        const char* what;
        double meanMotion, eccentricity;
        orbit::OrbitErrorKind kind;
        const char* message;
    };
    const Case cases[] = {
        {"a geostationary period", 1.0027, 0.0002, orbit::OrbitErrorKind::DeepSpace,
         "a period of 1436 minutes is deep space (225 or more)"},
        {"just past 225 minutes", 6.3, 0.001, orbit::OrbitErrorKind::DeepSpace,
         "a period of 229 minutes"},
        {"no mean motion", 0, 0.001, orbit::OrbitErrorKind::BadElements,
         "the mean motion is not positive"},
        {"an open orbit", 14.1, 1.0, orbit::OrbitErrorKind::BadElements,
         "the eccentricity is outside 0 to 1"},
        {"a negative eccentricity", 14.1, -0.01, orbit::OrbitErrorKind::BadElements,
         "the eccentricity is outside 0 to 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set.meanMotionRevsPerDay = c.meanMotion;
        set.eccentricity = c.eccentricity;
        const auto model = orbit::sgp4Model(set);
        ASSERT_FALSE(model.has_value());
        EXPECT_EQ(model.error().kind, c.kind);
        EXPECT_NE(model.error().message.find(c.message), std::string::npos)
            << model.error().message;
    }
}

} // namespace

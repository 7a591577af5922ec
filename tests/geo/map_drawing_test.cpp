// The map on the picture: the grid's and the coastline's marks lie within a word of where the
// pass's own geolocation puts those parallels, meridians and coasts, and every crossing of a
// parallel along a line is marked; the marks go on the picture words of both channels only,
// turned with the picture; colours as a user names them.
#include "geo/land_mask.h"
#include "geo/map_drawing.h"
#include "geo/scan_words.h"
#include "geo/shorelines.h"
#include "tests/geo/circular_orbit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A pass northward over Spain, France and the British Isles: 5 minutes from 28 N, 0 E.
geo::PassGeolocation passOverEurope(int lines = 600) {
    geo::Ephemeris orbit = [](double s) { return circularOrbit(s, 98.7, 0.5, -0.0824); };
    return geo::locatePass(orbit, geo::Attitude{}, lines);
}

// The ground size of a word there, km: the distance to its neighbours along the scan.
double wordKm(const geo::PassGeolocation& pass, int line, int word) {
    int a = std::max(0, word - 1);
    int b = std::min(geo::kChannelWords - 1, word + 1);
    return geo::groundDistanceKm(geo::latLonOfWord(pass, line, a),
                                 geo::latLonOfWord(pass, line, b)) /
           (b - a);
}

// Half the diagonal of a word's patch of ground: its size along the scan, and a line's step.
double halfDiagonalKm(const geo::PassGeolocation& pass, int line, int word) {
    int next = line + 1 < pass.lines ? line + 1 : line - 1;
    double lineKm = geo::groundDistanceKm(geo::latLonOfWord(pass, line, word),
                                          geo::latLonOfWord(pass, next, word));
    return 0.5 * std::hypot(wordKm(pass, line, word), lineKm);
}

TEST(MapDrawing, GridMarksLieOnTheirParallelOrMeridianAndEveryCrossingIsMarked) {
    geo::PassGeolocation pass = passOverEurope();
    constexpr double kDegrees = 5.0;
    std::vector<geo::MapMark> marks =
        geo::marksOf(pass, geo::graticule(kDegrees, geo::binsSeenBy(pass)), geo::MapFeature::Grid);
    ASSERT_GT(marks.size(), 1000u);
    for (const geo::MapMark& m : marks) {
        geo::LatLon at = geo::latLonOfWord(pass, m.line, m.word);
        double toParallel =
            std::abs(at.latitude - kDegrees * std::round(at.latitude / kDegrees)) * 111.2;
        double toMeridian =
            std::abs(at.longitude - kDegrees * std::round(at.longitude / kDegrees)) * 111.2 *
            std::cos(at.latitude * std::numbers::pi / 180.0);
        // A mark is the word the line passes through: half the word's diagonal off it at most.
        EXPECT_LE(std::min(toParallel, toMeridian), halfDiagonalKm(pass, m.line, m.word))
            << m.line << " " << m.word;
    }
    // Along every 50th line, where the latitude passes a multiple of 5 degrees between two
    // words, one of the two or a neighbour is marked.
    std::size_t crossings = 0;
    for (int line = 0; line < pass.lines; line += 50) {
        for (int word = 0; word + 1 < geo::kChannelWords; ++word) {
            double a = geo::latLonOfWord(pass, line, word).latitude;
            double b = geo::latLonOfWord(pass, line, word + 1).latitude;
            if (std::floor(a / kDegrees) == std::floor(b / kDegrees)) continue;
            ++crossings;
            bool marked = std::any_of(marks.begin(), marks.end(), [&](const geo::MapMark& m) {
                return std::abs(m.line - line) <= 1 && std::abs(m.word - word) <= 2;
            });
            EXPECT_TRUE(marked) << "line " << line << " word " << word;
        }
    }
    EXPECT_GT(crossings, 10u);
}

TEST(MapDrawing, CoastMarksLieWithinAWordOfTheCoast) {
    geo::PassGeolocation pass = passOverEurope();
    auto seen = geo::binsSeenBy(pass);
    auto coast = geo::readShorelines(
        std::filesystem::path(geo::kShorelineFolder) / geo::coastlineFileName('l'), seen, 1);
    ASSERT_TRUE(coast.has_value());
    std::vector<geo::MapMark> marks = geo::marksOf(pass, *coast, geo::MapFeature::Coastline);
    ASSERT_GT(marks.size(), 500u);
    // The coast's own points, and points between them every kilometre.
    std::vector<geo::LatLon> dense;
    for (const geo::MapLine& line : *coast) {
        for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
            geo::LatLon a = line.points[i];
            geo::LatLon b = line.points[i + 1];
            int pieces = std::max(1, static_cast<int>(geo::groundDistanceKm(a, b)));
            for (int k = 0; k < pieces; ++k) {
                double f = static_cast<double>(k) / pieces;
                dense.push_back({a.latitude + f * (b.latitude - a.latitude),
                                 a.longitude + f * (b.longitude - a.longitude)});
            }
        }
    }
    for (std::size_t i = 0; i < marks.size(); i += 7) {
        const geo::MapMark& m = marks[i];
        geo::LatLon at = geo::latLonOfWord(pass, m.line, m.word);
        double nearest = std::numeric_limits<double>::infinity();
        for (geo::LatLon p : dense) {
            if (std::abs(p.latitude - at.latitude) > 0.5) continue;
            nearest = std::min(nearest, geo::groundDistanceKm(p, at));
        }
        EXPECT_LE(nearest, halfDiagonalKm(pass, m.line, m.word) + 0.5) << m.line << " " << m.word;
    }
}

// The picture a synthesized pass sends is land or sea at each word's centre by the coastlines'
// land mask. Wherever that picture turns from one to the other the coast is drawn within a word;
// and the coast drawn lies within a word of such a turn, but for islands and lakes smaller than a
// word, which fall between the words' centres and so are not in the picture (some 3.6 % of the
// words drawn over Norway's skerries and Finland's lakes, within 2 words for all but 1.7 %).
TEST(MapDrawing, TheCoastDrawnLiesWithinAWordOfTheSentPicturesCoast) {
    geo::PassGeolocation pass = passOverEurope(400);
    const std::filesystem::path coastFile =
        std::filesystem::path(geo::kShorelineFolder) / geo::coastlineFileName('i');
    auto mask = geo::landMaskOf(coastFile, 20.0, 70.0, 0.02);
    ASSERT_TRUE(mask.has_value()) << mask.error().message;
    auto coast = geo::readShorelines(coastFile, geo::binsSeenBy(pass), 4);
    ASSERT_TRUE(coast.has_value());
    std::vector<geo::MapMark> marks = geo::marksOf(pass, *coast, geo::MapFeature::Coastline);
    ASSERT_GT(marks.size(), 1000u);

    const int lines = pass.lines;
    std::vector<uint8_t> land(static_cast<std::size_t>(lines) * geo::kChannelWords);
    std::vector<uint8_t> drawn(land.size(), 0);
    auto at = [](int line, int word) {
        return static_cast<std::size_t>(line) * geo::kChannelWords + static_cast<std::size_t>(word);
    };
    for (int line = 0; line < lines; ++line) {
        for (int word = 0; word < geo::kChannelWords; ++word) {
            land[at(line, word)] = mask->isLand(geo::latLonOfWord(pass, line, word)) ? 1 : 0;
        }
    }
    for (const geo::MapMark& m : marks) drawn[at(m.line, m.word)] = 1;
    // Within a word: the 3 x 3 words around.
    constexpr int kReach = 1;
    auto around = [&](int line, int word, auto&& test) {
        for (int l = std::max(0, line - kReach); l <= std::min(lines - 1, line + kReach); ++l) {
            for (int w = std::max(0, word - kReach);
                 w <= std::min(geo::kChannelWords - 1, word + kReach); ++w) {
                if (test(l, w)) return true;
            }
        }
        return false;
    };
    std::size_t onCoast = 0;
    for (const geo::MapMark& m : marks) {
        bool landNear = around(m.line, m.word, [&](int l, int w) { return land[at(l, w)] == 1; });
        bool seaNear = around(m.line, m.word, [&](int l, int w) { return land[at(l, w)] == 0; });
        onCoast += landNear && seaNear;
    }
    std::size_t turns = 0, drawnAtTurns = 0;
    for (int line = 0; line < lines; ++line) {
        for (int word = 0; word + 1 < geo::kChannelWords; ++word) {
            if (land[at(line, word)] == land[at(line, word + 1)]) continue;
            ++turns;
            drawnAtTurns +=
                around(line, word, [&](int l, int w) { return drawn[at(l, w)] == 1; }) ||
                around(line, word + 1, [&](int l, int w) { return drawn[at(l, w)] == 1; });
        }
    }
    ASSERT_GT(turns, 500u);
    double marksOnCoast = static_cast<double>(onCoast) / static_cast<double>(marks.size());
    double turnsDrawn = static_cast<double>(drawnAtTurns) / static_cast<double>(turns);
    std::printf("coast marks within a word of the sent coast: %.2f %%; sent coast within a word of "
                "a mark: %.2f %%\n",
                100 * marksOnCoast, 100 * turnsDrawn);
    EXPECT_GT(marksOnCoast, 0.95);
    EXPECT_GT(turnsDrawn, 0.999);
}

TEST(MapDrawing, MarksGoOnBothChannelsPictureWordsOnlyAndTurnWithThePicture) {
    constexpr int kWidth = 2080;
    constexpr int kRows = 4;
    const std::vector<geo::MapMark> marks{{0, 0, geo::MapFeature::Coastline},
                                          {1, 908, geo::MapFeature::Border},
                                          {3, 454, geo::MapFeature::Grid},
                                          {9, 10, geo::MapFeature::Grid}}; // past the rows
    geo::MapColours colours{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    struct Case {
        bool linesReversed;
        bool wordsReversed;
        int row;    // where mark (0, 0) lands
        int column; // within channel A
    };
    for (Case c : {Case{false, false, 0, 86}, Case{true, true, 3, 86 + 908},
                   Case{true, false, 3, 86}, Case{false, true, 0, 86 + 908}}) {
        std::vector<uint8_t> rgb(kWidth * kRows * 3, 100);
        geo::PictureLayout layout{kWidth, kRows, {86, 1126}, c.linesReversed, c.wordsReversed};
        geo::paintMarks(rgb, layout, marks, colours);
        auto pixel = [&](int row, int column) {
            std::size_t at =
                (static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(column)) * 3;
            return std::array<uint8_t, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
        };
        EXPECT_EQ(pixel(c.row, c.column), colours.coastline);
        EXPECT_EQ(pixel(c.row, c.column + 1040), colours.coastline);
        int changed = 0;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kWidth; ++column) {
                if (pixel(row, column) == std::array<uint8_t, 3>{100, 100, 100}) continue;
                ++changed;
                bool inA = column >= 86 && column < 86 + 909;
                bool inB = column >= 1126 && column < 1126 + 909;
                EXPECT_TRUE(inA || inB) << column;
            }
        }
        EXPECT_EQ(changed, 6);
    }
}

TEST(MapDrawing, ColoursByNameOrHexOneForAllOrOneEach) {
    struct Case {
        const char* text;
        bool ok;
        geo::Rgb coastline;
        geo::Rgb border;
        geo::Rgb grid;
    };
    const geo::MapColours defaults;
    const Case cases[] = {
        {"red", true, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}},
        {"#00FF80", true, {0, 255, 128}, {0, 255, 128}, {0, 255, 128}},
        {"White,0000ff", true, {255, 255, 255}, {0, 0, 255}, defaults.grid},
        {"yellow,orange,cyan", true, {255, 255, 0}, {255, 128, 0}, {0, 255, 255}},
        {"mauve", false, {}, {}, {}},
        {"12345", false, {}, {}, {}},
        {"red,,blue", false, {}, {}, {}},
        {"red,red,red,red", false, {}, {}, {}},
        {"", false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        auto parsed = geo::parseMapColours(c.text);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(parsed.error().problem, geo::GeoProblem::BadOption);
            EXPECT_NE(parsed.error().message.find(c.text), std::string::npos);
            continue;
        }
        EXPECT_EQ(parsed->coastline, c.coastline) << c.text;
        EXPECT_EQ(parsed->border, c.border) << c.text;
        EXPECT_EQ(parsed->grid, c.grid) << c.text;
    }
}

} // namespace

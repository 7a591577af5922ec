// The control points as a GIS reads them, as received and turned with the picture; and what
// --map gathers for a pass: coastlines, the borders beside them, the grid, and the files it
// cannot do without named when they are missing.
#include "geo/geolocation_csv.h"
#include "geo/pass_map.h"
#include "geo/scan_words.h"
#include "tests/geo/circular_orbit.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// Checks the geolocation CSV by reading the written text back, and the map's marks by counting,
// ordering and redrawing them. Both work on a pass made from a circular orbit with no attitude
// corrections, so no received picture is needed. The CSV test compares parsed rows with the pass's
// own latLonOfWord; the map tests read the shoreline files in kShorelineFolder, and put small fake
// files in a temporary folder for the error cases.
geo::PassGeolocation passOverEurope(int lines) {
    geo::Ephemeris orbit = [](double s) { return circularOrbit(s, 98.7, 0.5, -0.0824); };
    return geo::locatePass(orbit, geo::Attitude{}, lines);
}

struct Row {
    int line;
    int word;
    double latitude;
    double longitude;
};

// Checks the header word for word, then reads one row per text line. A malformed row is reported
// but still pushed, so the caller's row count stays that of the text.
std::vector<Row> rowsOf(const std::string& csv) {
    std::istringstream in(csv);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "line,word,latitude,longitude");
    std::vector<Row> rows;
    while (std::getline(in, text)) {
        Row row{};
        char c1, c2, c3;
        std::istringstream fields(text);
        fields >> row.line >> c1 >> row.word >> c2 >> row.latitude >> c3 >> row.longitude;
        // The stream is tested first: if a number failed to parse, the separators after it were
        // never set, and && keeps them from being read.
        EXPECT_TRUE(fields && c1 == ',' && c2 == ',' && c3 == ',') << text;
        rows.push_back(row);
    }
    return rows;
}

TEST(GeolocationCsv, EveryLineWithItsControlWordsAsReceivedOrTurned) {
    constexpr int kLines = 30;
    geo::PassGeolocation pass = passOverEurope(kLines);
    struct Case {
        geo::CsvOrientation orientation;
    };
    // The last case turns the lines alone, so a writer that tied the two flags together would fail
    // it.
    for (Case c : {Case{{false, false}}, Case{{true, true}}, Case{{true, false}}}) {
        std::ostringstream out;
        geo::writeGeolocationCsv(out, pass, c.orientation);
        std::vector<Row> rows = rowsOf(out.str());
        ASSERT_EQ(rows.size(), kLines * geo::controlWords().size());
        std::map<int, std::vector<int>> wordsOfLine;
        for (const Row& row : rows) {
            wordsOfLine[row.line].push_back(row.word);
            int line = c.orientation.linesReversed ? kLines - 1 - row.line : row.line;
            int word = c.orientation.wordsReversed ? 908 - row.word : row.word;
            geo::LatLon at = geo::latLonOfWord(pass, line, word);
            // A hundred-thousandth of a degree is about a metre on the ground, which leaves room
            // for rounding in the printed decimals.
            EXPECT_NEAR(row.latitude, at.latitude, 1e-5);
            EXPECT_NEAR(row.longitude, at.longitude, 1e-5);
        }
        ASSERT_EQ(wordsOfLine.size(), static_cast<std::size_t>(kLines));
        for (const auto& [line, words] : wordsOfLine) {
            // Turning swaps 0 with 908 and leaves 454 where it is, so both ends and the middle
            // must be there in each orientation.
            for (int must : {0, 454, 908}) {
                EXPECT_NE(std::find(words.begin(), words.end(), must), words.end())
                    << line << " " << must;
            }
        }
    }
}

TEST(PassMap, CoastsBordersAndGridOverEurope) {
    geo::PassGeolocation pass = passOverEurope(600);
    auto marks = geo::mapMarks(pass, geo::MapSettings{});
    ASSERT_TRUE(marks.has_value()) << marks.error().message;
    std::map<geo::MapFeature, int> counts;
    for (const geo::MapMark& m : *marks) {
        ++counts[m.feature];
        EXPECT_GE(m.line, 0);
        EXPECT_LT(m.line, 600);
        EXPECT_GE(m.word, 0);
        EXPECT_LE(m.word, 908);
    }
    EXPECT_GT(counts[geo::MapFeature::Coastline], 500);
    EXPECT_GT(counts[geo::MapFeature::Border], 100);
    EXPECT_GT(counts[geo::MapFeature::Grid], 500);

    // The grid's marks first, then the coasts', then the borders' (painted over the grid), each
    // feature's in order of line and word and each once; the coasts' those of one drawing of
    // the coastlines the pass's bins hold, though they are drawn in pieces at once.
    auto rank = [](geo::MapFeature f) {
        return f == geo::MapFeature::Grid ? 0 : f == geo::MapFeature::Coastline ? 1 : 2;
    };
    // Comparing neighbours is enough for the whole order. Pairs compare the line first, so (5,
    // 900) comes before (6, 3), and the strict comparison rules out a word marked twice by one
    // feature.
    for (std::size_t i = 1; i < marks->size(); ++i) {
        const geo::MapMark& a = (*marks)[i - 1];
        const geo::MapMark& b = (*marks)[i];
        ASSERT_LE(rank(a.feature), rank(b.feature)) << i;
        if (a.feature == b.feature) {
            ASSERT_LT(std::pair(a.line, a.word), std::pair(b.line, b.word)) << i;
        }
    }
    auto coastFile = geo::coastlineFile(geo::MapSettings{});
    ASSERT_TRUE(coastFile.has_value());
    auto coast = geo::readShorelines(*coastFile, geo::binsSeenBy(pass), 2);
    ASSERT_TRUE(coast.has_value());
    std::vector<geo::MapMark> drawnOnce = geo::marksOf(pass, *coast, geo::MapFeature::Coastline);
    std::vector<geo::MapMark> coastMarks;
    std::copy_if(marks->begin(), marks->end(), std::back_inserter(coastMarks),
                 [](const geo::MapMark& m) { return m.feature == geo::MapFeature::Coastline; });
    EXPECT_EQ(coastMarks, drawnOnce);

    auto noGrid = geo::mapMarks(pass, geo::MapSettings{{}, 0.0});
    ASSERT_TRUE(noGrid.has_value());
    EXPECT_EQ(
        std::count_if(noGrid->begin(), noGrid->end(),
                      [](const geo::MapMark& m) { return m.feature == geo::MapFeature::Grid; }),
        0);
}

TEST(PassMap, ANamedFileThatIsMissingOrForeignIsAnErrorAndBordersAreOnlyTakenBeside) {
    TempFolder folder;
    geo::PassGeolocation pass = passOverEurope(20);
    auto missing = geo::mapMarks(pass, geo::MapSettings{folder / "binned_GSHHS_h.nc", 10.0});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().problem, geo::GeoProblem::MissingData);
    EXPECT_NE(missing.error().message.find("binned_GSHHS_h.nc"), std::string::npos);

    // The temporary stream closes at the end of this statement, so the text is written out before
    // mapMarks opens the file.
    std::ofstream(folder / "binned_GSHHS_h.nc") << "text";
    auto foreign = geo::mapMarks(pass, geo::MapSettings{folder / "binned_GSHHS_h.nc", 10.0});
    ASSERT_FALSE(foreign.has_value());
    EXPECT_EQ(foreign.error().problem, geo::GeoProblem::UnreadableData);

    EXPECT_FALSE(geo::borderFileBeside(folder / "binned_GSHHS_h.nc"));
    // Placeholder text will do: borderFileBeside goes by the file's name and presence, not by its
    // contents.
    std::ofstream(folder / "binned_border_h.nc") << "text";
    EXPECT_EQ(geo::borderFileBeside(folder / "binned_GSHHS_h.nc"), folder / "binned_border_h.nc");
    // A border file lies in this folder by now, but the name coast.nc does not lead to it.
    EXPECT_FALSE(geo::borderFileBeside(folder / "coast.nc"));
    EXPECT_EQ(*geo::coastlineFile(geo::MapSettings{}),
              std::filesystem::path(geo::kShorelineFolder) / "binned_GSHHS_i.nc");
}

} // namespace

// Element files: two- and three-line sets read field by field, every kind of malformed line
// refused with its line named, and the choice of the set nearest a pass.
#include "orbit/element_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace {

// Feeds element text to the parser and checks either the values read from it or the kind and
// wording of the refusal; parsed sets then go on to the choice by catalogue number and pass time.
// The tests share the four lines below, joining them, adding titles and spoiling copies of them.
// Each must stay valid as it stands, 69 characters with a matching checksum in the last, or tests
// would fail for reasons other than the ones they look at.
const std::string kNoaa15Line1 =
    "1 25338U 98030A   21071.45833333  .00000034  00000-0  33000-4 0  9991";
const std::string kNoaa15Line2 =
    "2 25338  98.6800 100.2000 0010200 200.1000 160.0000 14.26000000190003";
// The checksum in column 69 is the last digit of the sum over the 68 columns before it, a minus
// sign counting as 1 and other non-digits as 0. Here the sum is 90, hence the 0; changing a digit
// means changing column 69 too.
const std::string kNoaa19Line1 =
    "1 33591U 09005A   23100.25000000 -.00000012  00000-0 -12000-4 0  9990";
const std::string kNoaa19Line2 =
    "2 33591  99.1900  10.0000 0013900 300.0000  60.0000 14.12000000750004";

TEST(ElementFile, ReadsEveryFieldOfAThreeLineSet) {
    const auto sets = orbit::parseElementSets("NOAA 15  \n" + kNoaa15Line1 + "\n" + kNoaa15Line2);
    ASSERT_TRUE(sets.has_value()) << sets.error().message;
    ASSERT_EQ(sets->size(), 1u);
    const orbit::ElementSet& set = sets->front();
    // The two blanks after the title are not part of the name.
    EXPECT_EQ(set.name, "NOAA 15");
    EXPECT_EQ(set.catalogNumber, 25338);
    EXPECT_EQ(set.classification, 'U');
    EXPECT_EQ(set.designator, "98030A");
    // Day 71.45833333 of 2021 is March 12, 11:00 (0.45833333 of a day), to the lines' 1e-8 d.
    EXPECT_NEAR(set.epoch.secondsSince1970, 1615546800.0, 1e-3);
    EXPECT_DOUBLE_EQ(set.meanMotionDot, 0.00000034);
    EXPECT_DOUBLE_EQ(set.meanMotionDotDot, 0.0);
    // The field has no written decimal point: 33000-4 stands for 0.33000e-4. The eccentricity
    // below is likewise 0010200 for 0.0010200.
    EXPECT_DOUBLE_EQ(set.bstar, 0.33e-4);
    EXPECT_EQ(set.elementNumber, 999);
    EXPECT_DOUBLE_EQ(set.inclinationDeg, 98.68);
    EXPECT_DOUBLE_EQ(set.rightAscensionDeg, 100.2);
    EXPECT_DOUBLE_EQ(set.eccentricity, 0.00102);
    EXPECT_DOUBLE_EQ(set.argumentOfPerigeeDeg, 200.1);
    EXPECT_DOUBLE_EQ(set.meanAnomalyDeg, 160.0);
    EXPECT_DOUBLE_EQ(set.meanMotionRevsPerDay, 14.26);
    // Columns, not blanks, part the last fields: 14.26000000190003 holds the mean motion
    // 14.26000000, the revolution 19000 and the checksum 3.
    EXPECT_EQ(set.revolutionNumber, 19000);
    EXPECT_EQ(set.firstLine, 1);
}

TEST(ElementFile, MixesTwoAndThreeLineSetsWithBlankLinesCarriageReturnsAndZeroTitles) {
    const std::string text = "\r\n" + kNoaa19Line1 + "\r\n" + kNoaa19Line2 + "\r\n\r\n" +
                             "0 NOAA 15\r\n" + kNoaa15Line1 + "\r\n" + kNoaa15Line2 + "\r\n";
    const auto sets = orbit::parseElementSets(text);
    ASSERT_TRUE(sets.has_value()) << sets.error().message;
    ASSERT_EQ(sets->size(), 2u);
    EXPECT_EQ((*sets)[0].name, "");
    EXPECT_EQ((*sets)[0].catalogNumber, 33591);
    EXPECT_DOUBLE_EQ((*sets)[0].bstar, -0.12e-4);
    EXPECT_DOUBLE_EQ((*sets)[0].meanMotionDot, -0.00000012);
    EXPECT_EQ((*sets)[0].firstLine, 2);
    EXPECT_EQ((*sets)[1].name, "NOAA 15");
    EXPECT_EQ((*sets)[1].firstLine, 5);

    // A byte order mark before the first line, as some editors save a file.
    const auto marked =
        orbit::parseElementSets("\xEF\xBB\xBF" + kNoaa19Line1 + "\n" + kNoaa19Line2);
    ASSERT_TRUE(marked.has_value()) << marked.error().message;
    EXPECT_EQ(marked->front().catalogNumber, 33591);
}

// Takes the line by value, so the shared constants stay as they are. The column counts from 1, as
// in the messages, and must not be 0. As many characters are overwritten as are put in, which
// keeps the length at 69: column 21 with "000" turns 23100.25 into 23000.25.
std::string replaced(std::string line, std::size_t column, const std::string& with) {
    return line.replace(column - 1, with.size(), with);
}

TEST(ElementFile, RefusesMalformedLinesNamingThem) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected; // in the message
    };
    const std::string title = "NOAA 19\n";
    // Cases about a field's content also correct the checksum, so that it cannot be what refuses
    // the line. Turning 99 into 9a takes 9 from the digit sum, and the checksum goes from 4 to 5;
    // 33592 for 33591 adds 1, again giving 5; day 000 for 100 takes 1 away, and 0 becomes 9.
    const Case cases[] = {
        {"checksum off by one", title + kNoaa19Line1 + "\n" + replaced(kNoaa19Line2, 69, "5"),
         "line 3: wrong checksum: the line says 5, its digits make 4"},
        {"a digit changed", title + replaced(kNoaa19Line1, 20, "4") + "\n" + kNoaa19Line2,
         "line 2: wrong checksum"},
        {"short line", title + kNoaa19Line1.substr(0, 68) + "\n" + kNoaa19Line2,
         "line 2: an element line has 69 characters, this one 68"},
        {"long line", title + kNoaa19Line1 + "\n" + kNoaa19Line2 + " 1",
         "line 3: an element line "
         "has 69 characters, "
         "this one 71"},
        {"checksum no digit", title + kNoaa19Line1 + "\n" + replaced(kNoaa19Line2, 69, "x"),
         "line 3: the checksum (column 69) is no digit"},
        {"letter in a number",
         title + kNoaa19Line1 + "\n" + replaced(replaced(kNoaa19Line2, 10, "9a"), 69, "5"),
         "line 3: the inclination (columns 9-16) is no number"},
        {"line 1 alone", title + kNoaa19Line1 + "\n",
         "line 2: line 1 of an element set has no line 2 after it"},
        {"line 2 first", kNoaa19Line2 + "\n" + kNoaa19Line1 + "\n",
         "line 1: line 1 of an element set was expected"},
        {"title without lines", "NOAA 19\nNOAA 18\n" + kNoaa19Line1 + "\n" + kNoaa19Line2,
         "line 2: line 1 of an element set was expected after the title \"NOAA 19\""},
        {"catalogue numbers differ",
         title + kNoaa19Line1 + "\n" + replaced(replaced(kNoaa19Line2, 3, "33592"), 69, "5"),
         "line 3: catalogue number 33592 differs from its line 1's 33591"},
        {"day of year zero",
         title + replaced(replaced(kNoaa19Line1, 21, "000"), 69, "9") + "\n" + kNoaa19Line2,
         "line 2: the epoch's day of the year is not 1 to 366"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sets = orbit::parseElementSets(c.text);
        ASSERT_FALSE(sets.has_value());
        EXPECT_EQ(sets.error().kind, orbit::OrbitErrorKind::MalformedLine);
        EXPECT_NE(sets.error().message.find(c.expected), std::string::npos) << sets.error().message;
    }
}

// Three sets of NOAA-19 ten days apart (2023 days 60.5, 70.5 and 80.5) and one of NOAA-15.
const std::string kArchive =
    R"(1 33591U 09005A   23060.50000000  .00000085  00000-0  72000-4 0  9997
2 33591  99.1900 100.0000 0013900 300.0000  60.0000 14.12500000620005
1 33591U 09005A   23070.50000000  .00000085  00000-0  72000-4 0  9998
2 33591  99.1900 100.0000 0013900 300.0000  60.0000 14.12500000620005
1 25338U 09005A   23075.00000000  .00000085  00000-0  72000-4 0  9998
2 25338  99.1900 100.0000 0013900 300.0000  60.0000 14.12500000620005
1 33591U 09005A   23080.50000000  .00000085  00000-0  72000-4 0  9999
2 33591  99.1900 100.0000 0013900 300.0000  60.0000 14.12500000620005
)";

// The archive mixes two satellites on purpose: for a pass on day 76 the NOAA-15 set is only a day
// away, yet NOAA-19's set of day 80.5 must be chosen.
TEST(ElementFile, ChoosesTheSatellitesSetNearestThePass) {
    const auto sets = orbit::parseElementSets(kArchive);
    ASSERT_TRUE(sets.has_value()) << sets.error().message;
    const orbit::UtcTime day1Of2023{1672531200}; // 2023-01-01T00:00:00Z
    // Days of the year count from 1, so day 1.0 is midnight of January 1 and day 80.5 lies 79.5
    // days later, at noon on March 21.
    const auto onDay = [&](double dayOfYear) { return day1Of2023 + (dayOfYear - 1) * 86400; };
    struct Case {
        double passDay;
        int catalogNumber;
        double expectedEpochDay;
        // The cases put the limit between 13.5 and 14.5 days, whether the pass comes before or
        // after the epoch. A stale set is still returned as a success, with this flag raised.
        bool stale;
    };
    const Case cases[] = {
        {76.0, 33591, 80.5, false}, // 4.5 days before the third, 5.5 after the second
        {74.0, 33591, 70.5, false}, // nearer the second
        {40.0, 33591, 60.5, true},  // 20.5 days before the first: a warning
        {95.0, 33591, 80.5, true},  // 14.5 days after the last
        {94.0, 33591, 80.5, false}, // 13.5 days
        {75.0, 25338, 75.0, false}, // the other satellite's only set
        {300.0, 25338, 75.0, true}, // 225 days away: stale, not yet refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("day " + std::to_string(c.passDay) + " for " +
                     std::to_string(c.catalogNumber));
        const auto chosen = orbit::nearestElementSet(*sets, c.catalogNumber, onDay(c.passDay));
        ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
        EXPECT_EQ(chosen->set.catalogNumber, c.catalogNumber);
        EXPECT_NEAR(chosen->set.epoch.secondsSince1970, onDay(c.expectedEpochDay).secondsSince1970,
                    1e-3);
        // The sign tells the direction: the pass of day 76 lies at -4.5 days from the epoch of day
        // 80.5.
        EXPECT_NEAR(chosen->daysFromEpoch, c.passDay - c.expectedEpochDay, 1e-6);
        EXPECT_EQ(chosen->stale, c.stale);
    }

    // The description turns the sign into words seen from the elements, so a pass before the epoch
    // gives elements "after the pass". Both passes are in the table above, whose ASSERT_TRUE ends
    // the test if a choice fails.
    const auto before = orbit::nearestElementSet(*sets, 33591, onDay(76));
    EXPECT_EQ(orbit::describeElementChoice(*before),
              "the elements of 2023-03-21T12:00:00Z (line 7), 4.5 days after the pass");
    const auto after = orbit::nearestElementSet(*sets, 33591, onDay(95));
    EXPECT_EQ(orbit::describeElementChoice(*after),
              "the elements of 2023-03-21T12:00:00Z (line 7), 14.5 days before the pass");

    // A satellite absent from the sets has an error kind of its own, apart from one whose sets are
    // all too old or too new.
    const auto none = orbit::nearestElementSet(*sets, 28654, onDay(75));
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, orbit::OrbitErrorKind::NoElementSet);
    EXPECT_NE(none.error().message.find("28654"), std::string::npos);

    // Decades from every epoch (a recording of 1999 with these sets) is refused, not guessed.
    const auto decades = orbit::nearestElementSet(*sets, 33591, orbit::UtcTime{915148800});
    ASSERT_FALSE(decades.has_value());
    EXPECT_EQ(decades.error().kind, orbit::OrbitErrorKind::TooFarFromEpoch);
    // From the start of 1999 to that of 2023 are 8766 days, and the nearest epoch, day 60.5, adds
    // 59.5: 8825.5, which the message rounds to 8826.
    EXPECT_NE(decades.error().message.find("8826 days"), std::string::npos)
        << decades.error().message;
}

TEST(ElementFile, ReadsAFileAndRefusesOneThatCannotBeRead) {
    TempFolder folder;
    {
        // The inner block ends the stream's life, which writes out its buffer before the file is
        // read back.
        std::ofstream file(folder / "weather.tle");
        file << kArchive;
    }
    const auto sets = orbit::readElementSets(folder / "weather.tle");
    ASSERT_TRUE(sets.has_value()) << sets.error().message;
    EXPECT_EQ(sets->size(), 4u);
    // A folder is tried as well as a missing file because on Linux opening a directory for reading
    // can succeed, the failure showing only at the first read.
    for (const auto& path : {folder / "missing.tle", folder.path()}) {
        const auto missing = orbit::readElementSets(path);
        ASSERT_FALSE(missing.has_value());
        EXPECT_EQ(missing.error().kind, orbit::OrbitErrorKind::Unreadable);
    }
}

} // namespace

namespace {

// Every single character of a set changed to each of a few others: the text is read, or
// refused with the line named, never anything else (and under the sanitizers, no read astray).
TEST(ElementFile, EveryChangedCharacterIsReadOrRefusedWithItsLine) {
    const std::string text = "NOAA 19\n" + kNoaa19Line1 + "\n" + kNoaa19Line2 + "\n";
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Some of these get past the checksum: a 0 put for a blank, or a minus sign for a 1,
        // leaves the sum unchanged, so the field readers meet them. A line feed cuts a line in
        // two, and a zero byte sits inside the string without ending it.
        for (char replacement : {'0', '7', '-', '+', '.', ' ', 'x', '\n', '\0'}) {
            std::string changed = text;
            if (changed[at] == replacement) continue;
            changed[at] = replacement;
            const auto sets = orbit::parseElementSets(changed);
            // Acceptance is a valid outcome, for instance when only a letter of the title changed.
            if (sets.has_value()) continue;
            SCOPED_TRACE("column " + std::to_string(at) + " as '" + replacement + "'");
            EXPECT_EQ(sets.error().kind, orbit::OrbitErrorKind::MalformedLine);
            EXPECT_TRUE(sets.error().message.starts_with("line ")) << sets.error().message;
        }
    }
}

} // namespace

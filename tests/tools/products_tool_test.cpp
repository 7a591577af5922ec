// The picture products as a user meets them: tulma-synth sends a chosen instrument, tulma
// demodulates, tulma-png reads the telemetry and makes the products, each a built program run in
// a temporary folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "picture_files/picture_file.h"
#include "products/satellite.h"
#include "tests/tools/support/tool_chain.h"

using images::GreyPicture;
using images::makePicture;

namespace {

// A CSV of numbers, row after row; an empty field is not a number.
std::vector<std::vector<double>> readCsv(const std::filesystem::path& name) {
    // A file that cannot be opened gives no rows, since the first getline fails at once, so
    // callers check the size before they index. An empty line still gives a row, an empty one, and
    // text that is not a number makes std::stod throw.
    std::vector<std::vector<double>> rows;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) {
        std::vector<double>& row = rows.emplace_back();
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(field.empty() ? std::nan("") : std::stod(field));
        // getline yields nothing after a trailing comma: "1,2," splits into "1" and "2" alone. The
        // last, empty field is added here, so that the row has its three values and its columns
        // still line up with those of other rows.
        if (!line.empty() && line.back() == ',') row.push_back(std::nan(""));
    }
    return rows;
}

// Equal, a value that is not a number counting as equal to another.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    // The sizes come first because the loop indexes b by a's length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A NaN is unequal even to itself, so a pair of them needs the second test to count as the
        // same.
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    }
    return true;
}

// A PGM ramp `width` wide from black on the left to white on the right.
void writeRamp(const TempFolder& folder, const std::string& name, int width, int height) {
    // The width must be at least 2, as the grey value divides by width - 1. With 300 columns, x =
    // 150 gives 255 * 150 / 299 = 127.9, rounded to 128, and x = 299 gives exactly 255.
    GreyPicture ramp = makePicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            ramp.row(y)[x] = static_cast<uint8_t>(std::lround(255.0 * x / (width - 1)));
    }
    // A failed ASSERT in a helper returns from the helper alone; the calling test goes on unless
    // it checks for fatal failures itself.
    ASSERT_TRUE(savePictureFile(folder / name, ramp));
}

// Sends a ramp of 240 to 310 K on channel B and checks three accounts of it against each other:
// the black body in the printed text, the wedges in the truth picture and the temperatures in the
// CSV. The truth files are not named on the command line; their names follow from scene.wav.
TEST(ProductsTools, SynthSendsTheChosenInstrumentAndItsTruthInKelvin) {
    TempFolder folder;
    writeRamp(folder, "ramp.pgm", 300, 4);
    ToolRun run = runSynth(folder, {"--satellite", "18", "--channels", "3B,5", "--blackbody", "295",
                                    "--lines", "130", "--temperature-b", "ramp.pgm",
                                    "--temperature-range", "240,310", "scene.wav"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    double blackbody = 0;
    // The position is found and asserted first because sscanf matches only from where it starts,
    // and npos would put the pointer outside the text.
    std::size_t at = run.output.find("truth in kelvin: scene.truth-kelvin.csv, black body ");
    ASSERT_NE(at, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at,
                          "truth in kelvin: scene.truth-kelvin.csv, black body %lf K", &blackbody),
              1);
    // With steps of 0.2 K the nearest word is at most half a step, 0.1 K, from the 295 K asked
    // for, which is where the tolerance comes from.
    EXPECT_NEAR(blackbody, 295.0, 0.1) << "the PRT words come in steps of 0.2 K";
    auto truth = readPictureFile(folder / "scene.truth.png");
    ASSERT_TRUE(truth.has_value());
    // Wedge 16 names 3B (wedge 6's level) in A and 5 (wedge 5's) in B.
    EXPECT_EQ(truth->at(apt::kChannelA.telemetry, 120), apt::wedgeLevel(6));
    EXPECT_EQ(truth->at(apt::kChannelB.telemetry, 120), apt::wedgeLevel(5));
    // Both channels are thermal: each line holds A's 909 temperatures, then B's.
    std::vector<std::vector<double>> kelvin = readCsv(folder / "scene.truth-kelvin.csv");
    // Fatal, because row 40 is indexed below.
    ASSERT_EQ(kelvin.size(), 130u);
    ASSERT_EQ(kelvin[0].size(), 2u * apt::kImageWords);
    const std::vector<double>& line = kelvin[40];
    // Index kImageWords is B's first value, the black end of the ramp, and the row's last value is
    // its white end. A got no scene in kelvin, so its half is not checked.
    EXPECT_NEAR(line[apt::kImageWords], 240.0, 1.0);
    EXPECT_NEAR(line.back(), 310.0, 1.0);
    // The loop starts at B's second value, so that its left neighbour is still B's and not the
    // last value of A. Equal neighbours are allowed, as the 300 columns of the ramp are fewer than
    // the words of a line.
    for (int x = apt::kImageWords + 1; x < 2 * apt::kImageWords; ++x)
        ASSERT_GE(line[static_cast<std::size_t>(x)], line[static_cast<std::size_t>(x - 1)]) << x;

    // Without --satellite or a scene in kelvin no truth in kelvin is written.
    TempFolder plain;
    // The second folder is fresh, so a table found there could come from this run alone.
    ASSERT_EQ(runSynth(plain, {"--lines", "2", "plain.wav"}).exitStatus, 0);
    EXPECT_FALSE(plain.exists("plain.truth-kelvin.csv"));
}

// One command line that must be turned down. The name labels the case in a failure, and the
// message is a part of the expected error text, not the whole of it. The synth test passes the
// arguments as they stand, while the png test hands them to products(), which adds the fixed
// options and the file names.
struct Refusal {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
};

// Each case must end with status 1, give its reason among the errors and leave no recording
// behind.
TEST(ProductsTools, SynthRefusesAnInstrumentItCannotBe) {
    // Messages are searched for as parts of the error text, so a case can stop where the wording
    // or a figure is not worth fixing: the one ending in "27" accepts any temperature that begins
    // with these digits.
    const Refusal cases[] = {
        {"unknown satellite",
         {"--satellite", "17", "x.wav"},
         "bad value for --satellite: '17' (15, 18 or 19)"},
        {"one sensor", {"--channels", "2", "x.wav"}, "bad value for --channels"},
        {"no such sensor", {"--channels", "2,7", "x.wav"}, "bad value for --channels"},
        {"temperatures for a visible channel",
         {"--temperature-a", "ramp.pgm", "x.wav"},
         "channel A carries sensor 2 (near infrared)"},
        {"two pictures for one channel",
         {"--image-b", "ramp.pgm", "--temperature-b", "ramp.pgm", "x.wav"},
         "give one"},
        {"range the wrong way",
         {"--temperature-range", "300,200", "x.wav"},
         "bad value for --temperature-range"},
        {"black body too hot", {"--blackbody", "400", "x.wav"}, "bad value for --blackbody"},
        // Every black body colder than the PRTs' lowest word reads alike: named with the range.
        {"black body below the PRT words",
         {"--satellite", "19", "--blackbody", "250", "x.wav"},
         "--blackbody 250 lies beyond what NOAA-19's PRT words can carry (words 1 to 254): give "
         "27"},
        {"black body above them",
         {"--satellite", "15", "--blackbody", "330", "x.wav"},
         "NOAA-15's PRT words can carry"},
        {"no thermal channel for the truth",
         {"--channels", "1,2", "--truth-kelvin", "t.csv", "x.wav"},
         "needs a thermal channel"},
        {"truth over the recording",
         {"--satellite", "19", "--truth-kelvin", "x.wav", "x.wav"},
         "give --truth-kelvin another name"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so an x.wav written by one cannot fail the next. The ramp
        // is there for the cases that name it, which must be refused for their options and not for
        // a missing file.
        TempFolder folder;
        writeRamp(folder, "ramp.pgm", 10, 2);
        ToolRun run = runSynth(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(folder.exists("x.wav"));
    }
}

// A NOAA-19 recording of the test card, 150 lines, demodulated into stream.img.
void makeStream(const TempFolder& folder, const std::vector<std::string>& synth = {}) {
    // The caller's options follow the defaults and the recording's name comes last. A caller may
    // thus give --lines again, as the png refusal test does with 60, relying on the later value to
    // win.
    std::vector<std::string> arguments = {"--satellite", "19", "--lines", "150"};
    arguments.insert(arguments.end(), synth.begin(), synth.end());
    arguments.push_back("pass.wav");
    ASSERT_EQ(runSynth(folder, arguments).exitStatus, 0);
    // These are ASSERTs in a helper, so callers wrap makeStream in ASSERT_NO_FATAL_FAILURE;
    // otherwise they would go on without a stream.img.
    ASSERT_EQ(runTulma(folder, {"./pass.wav", "stream.img", "/C+0"}).exitStatus, 0);
}

// Runs tulma-png on the stream.img that makeStream left in the same folder, so makeStream has to
// come first.
ToolRun products(const TempFolder& folder, const std::vector<std::string>& options,
                 const std::string& output) {
    // The text after --tulma is a single argument that repeats the recording and option given to
    // tulma in makeStream; the two must be changed together.
    std::vector<std::string> arguments = {"--auto", "--apt", "--tulma", "pass.wav /C+0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"stream.img", output});
    return runPng(folder, arguments);
}

// Reads the printed telemetry of a 150-line pass twice, with the satellite named and without, to
// show which parts depend on its calibration.
TEST(ProductsTools, TelemetryTablesAndTheSensorsTheyName) {
    TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(makeStream(folder));
    ToolRun run = products(folder, {"--telemetry", "--satellite", "19"}, "grey.png");
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string& printed = run.output;
    // The text searched for runs across line ends, so it fixes the table's layout and column
    // widths as well as its words.
    EXPECT_NE(printed.find("frame 1: lines 0 to 127\n   wedge       A       B\n       1"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("      16"), std::string::npos);
    EXPECT_NE(printed.find("channel A: 2 (near infrared), channel B: 4 (thermal infrared)\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("frame 2: lines 128 to 255 (not every wedge in the picture"),
              std::string::npos);
    double blackbody = 0;
    // The temporary string from substr lives until the whole expression ends, so its c_str() holds
    // while sscanf reads. If the text is absent, substr throws on npos and the test fails there.
    ASSERT_EQ(std::sscanf(printed.substr(printed.find("black body: ")).c_str(), "black body: %lf K",
                          &blackbody),
              1);
    // makeStream passes no --blackbody, so 290 K is the value expected of tulma-synth when none is
    // given.
    EXPECT_NEAR(blackbody, 290.0, 0.2);
    EXPECT_NE(printed.find("channel B counts: space "), std::string::npos);
    // Without --satellite the table and the sensors, but no temperatures.
    ToolRun bare = products(folder, {"--telemetry"}, "grey.png");
    ASSERT_EQ(bare.exitStatus, 0) << bare.errors;
    EXPECT_NE(bare.output.find("channel A: 2 (near infrared)"), std::string::npos);
    // Naming the sensors takes the wedges alone, but a temperature takes the satellite's
    // calibration, so none may be printed here.
    EXPECT_EQ(bare.output.find("black body"), std::string::npos);
}

// Makes each product from one stream and checks the printed report, the picture's size and, at the
// end, a temperature against the truth. The stream is always NOAA-19's; a case naming another
// satellite tests which calibration figures are picked, not the values that result.
TEST(ProductsTools, EachProductItsPictureAndTheTemperaturesAsCsv) {
    TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(makeStream(folder));
    struct Made {
        std::vector<std::string> options;
        std::string report;
        // The expected height is the line count that the run itself reports plus extraLines; the
        // temperature picture is 44 rows taller than its lines. The width is 909 for one channel's
        // image and 2080 for the whole line.
        int width, extraLines;
    };
    const Made cases[] = {
        {{"--satellite", "19", "--product", "temperature", "--temperature-csv", "kelvin.csv"},
         "temperature: channel B (4) of NOAA-19",
         909,
         44},
        {{"--satellite", "19", "--product", "albedo"}, "albedo: channel A (2) of NOAA-19", 909, 0},
        // The visible figures in force on the pass's day, and the newest without a day.
        {{"--satellite", "19", "--product", "albedo", "--date", "2019-06-01"},
         "calibration: channel 2 of NOAA-19 from the NOAA/NESDIS notice of the visible calibration "
         "update in force "
         "from 2018-12-11, the set in force on 2019-06-01",
         909,
         0},
        {{"--satellite", "18", "--product", "albedo"},
         "in force from 2022-07-12, the newest at hand (no date of the pass given)",
         909,
         0},
        {{"--satellite", "15", "--product", "albedo", "--date", "1998-07-01"},
         "calibration: channel 2 of NOAA-15 from the KLM User's Guide, Appendix D.1 (NOAA-15 "
         "pre-launch) (from the launch, 1998-05-13)",
         909,
         0},
        {{"--product", "false-colour"},
         "false colour: brightness from channel A, coldness from channel B (its words)",
         909,
         0},
        {{"--satellite", "19", "--product", "false-colour"},
         "coldness from channel B (its temperatures)",
         909,
         0},
        {{"--normalize", "--equalize", "--gamma", "1.5"},
         "contrast: from the telemetry wedges of 1 frame",
         2080,
         0},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.report);
        // The cases overwrite one product.png, so the status is asserted before the picture is
        // read; after a failed run the previous case's picture could still be there.
        ToolRun run = products(folder, c.options, "product.png");
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
        auto picture = readPictureFile(folder / "product.png");
        ASSERT_TRUE(picture.has_value());
        // This has a value only if the period, skew, sync and suggestion lines were all printed,
        // so it also checks that a product does not displace the report.
        auto report = parseAutoReport(run.output);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, report->lines + c.extraLines);
    }
    // Written by the first case of the table, the only one with --temperature-csv.
    std::vector<std::vector<double>> kelvin = readCsv(folder / "kelvin.csv");
    ASSERT_FALSE(kelvin.empty());
    EXPECT_EQ(kelvin[0].size(), static_cast<std::size_t>(apt::kImageWords));
    // Here channel A carries sensor 2, which is not thermal, so the truth's rows hold B's
    // temperatures alone and column 100 means the same place in both tables.
    std::vector<std::vector<double>> truth = readCsv(folder / "pass.truth-kelvin.csv");
    // The card's flat ground, well inside the picture, reads its true temperature.
    EXPECT_NEAR(kelvin[20][100], truth[20][100], 1.0);
}

// Makes each output upright and with --rotate from the same stream, then checks that the second is
// the first turned by half a circle: lines in reverse order and picture words in reverse order
// within them.
TEST(ProductsTools, RotationTurnsTheProductsAndTheirTemperatures) {
    TempFolder folder;
    ASSERT_NO_FATAL_FAILURE(makeStream(folder));
    // One picture is the full line with sync and telemetry, the other has the image alone; the
    // width tells them apart below.
    for (const std::vector<std::string>& product :
         {std::vector<std::string>{"--normalize"},
          std::vector<std::string>{"--satellite", "19", "--product", "false-colour"}}) {
        SCOPED_TRACE(product.back());
        ASSERT_EQ(products(folder, product, "upright.png").exitStatus, 0);
        std::vector<std::string> rotated = product;
        rotated.push_back("--rotate");
        ASSERT_EQ(products(folder, rotated, "turned.png").exitStatus, 0);
        auto upright = readPictureFile(folder / "upright.png"),
             turned = readPictureFile(folder / "turned.png");
        ASSERT_TRUE(upright && turned);
        int h = upright->height, w = upright->width;
        // The picture words turn; the telemetry column of the grey picture keeps its place.
        int from = w == apt::kWordsPerLine ? apt::kChannelA.image : 0,
            to = w == apt::kWordsPerLine ? apt::kChannelA.telemetry : w;
        // Steps of 7 and 13 sample the picture instead of comparing every pixel. In the 909-wide
        // product, where from is 0 and to is 909, x = 13 must equal the upright picture's x = 895
        // on the mirrored line.
        for (int y = 0; y < h; y += 7) {
            for (int x = from; x < to; x += 13)
                ASSERT_EQ(turned->at(x, y), upright->at(from + to - 1 - x, h - 1 - y))
                    << x << "," << y;
            // The sync words move with their line to h - 1 - y but are not reversed within it, so
            // x is the same on both sides.
            if (w == apt::kWordsPerLine) {
                EXPECT_EQ(turned->at(apt::kChannelA.sync + 5, y),
                          upright->at(apt::kChannelA.sync + 5, h - 1 - y));
            }
        }
    }
    // No --product is given: the table can be had beside the grey picture. g.png is not read, so
    // both runs may write it.
    ASSERT_EQ(products(folder, {"--satellite", "19", "--temperature-csv", "upright.csv"}, "g.png")
                  .exitStatus,
              0);
    ASSERT_EQ(products(folder, {"--satellite", "19", "--temperature-csv", "turned.csv", "--rotate"},
                       "g.png")
                  .exitStatus,
              0);
    std::vector<std::vector<double>> upright = readCsv(folder / "upright.csv"),
                                     turned = readCsv(folder / "turned.csv");
    ASSERT_EQ(upright.size(), turned.size());
    // The turned table's first row is the upright one's last read backwards, hence the reverse
    // iterators. Exact equality is right because turning reorders the values without computing new
    // ones, and sameValues lets empty fields match.
    EXPECT_TRUE(sameValues(turned.front(),
                           std::vector<double>(upright.back().rbegin(), upright.back().rend())));
    EXPECT_TRUE(sameValues(turned.back(),
                           std::vector<double>(upright.front().rbegin(), upright.front().rend())));
}

// The cases share one folder and one stream, unlike those of the synth test, so an out.png or
// t.csv left by one case would also fail those after it.
TEST(ProductsTools, PngRefusesProductsItCannotMake) {
    TempFolder folder;
    // 60 lines are fewer than the 128 of a telemetry frame, which is what the "no frame in 60
    // lines" case needs.
    ASSERT_NO_FATAL_FAILURE(makeStream(folder, {"--lines", "60"}));
    const Refusal cases[] = {
        {"temperature without the satellite",
         {"--product", "temperature"},
         "--product temperature needs --satellite 15, 18 or 19"},
        {"albedo without the satellite",
         {"--product", "albedo"},
         "--product albedo needs --satellite"},
        {"a table without the satellite",
         {"--temperature-csv", "t.csv"},
         "--temperature-csv needs --satellite"},
        {"enhancing a calibrated product",
         {"--satellite", "19", "--product", "temperature", "--equalize"},
         "--equalize and --gamma"},
        {"a half with a product",
         {"--product", "false-colour", "--channel", "a"},
         "a half of the line is for the grey picture"},
        {"unknown product", {"--product", "ndvi"}, "bad value for --product: 'ndvi'"},
        {"unknown satellite", {"--satellite", "20"}, "bad value for --satellite: '20'"},
        {"gamma out of range", {"--gamma", "0"}, "bad value for --gamma: '0' (0.1 to 10)"},
        {"unknown denoising",
         {"--denoise", "nlm"},
         "bad value for --denoise: 'nlm' (off, auto or strong)"},
        {"a day the calendar lacks",
         {"--satellite", "19", "--product", "albedo", "--date", "2023-02-29"},
         "bad value for --date: '2023-02-29'"},
        {"a day written otherwise",
         {"--satellite", "19", "--date", "12/11/2019"},
         "bad value for --date: '12/11/2019' (a day as YYYY-MM-DD"},
        {"table over the picture",
         {"--satellite", "19", "--temperature-csv", "out.png"},
         "is the picture's own file"},
        {"no frame in 60 lines",
         {"--satellite", "19", "--product", "temperature"},
         "--product temperature needs a telemetry frame"},
        {"the table where the input is",
         {"--satellite", "19", "--temperature-csv", "stream.img"},
         "cannot write stream.img"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun run = products(folder, c.arguments, "out.png");
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // Neither a picture nor a table may remain, whichever of the two the refusal is about.
        EXPECT_FALSE(folder.exists("out.png"));
        EXPECT_FALSE(folder.exists("t.csv"));
    }
    // Calls runPng directly because products() always adds --apt, whose absence is tested here.
    ToolRun raw = runPng(folder, {"--rotate", "stream.img", "out.png"});
    EXPECT_EQ(raw.exitStatus, 1);
    EXPECT_NE(raw.errors.find("need --apt"), std::string::npos) << raw.errors;
}

} // namespace

namespace {

// A weak NOAA-19 pass whose channels carry 3B and 5: its frames named alike over their
// neighbours, and the words whose temperatures no infrared sensor sees counted and left out of
// the span rather than widening it to hundreds of kelvin.
TEST(ProductsTools, AWeakPassNamesItsSensorsAndFlagsWhatNoSensorSees) {
    // 260 lines hold two whole frames of 128 and 4 lines over, so there are neighbouring frames to
    // name the sensors from.
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--satellite", "19", "--channels", "3B,5", "--lines", "260",
                                "--snr", "-2", "--seed", "6", "--rate", "11025", "id6.wav"})
                  .exitStatus,
              0);
    // runDecode takes the recording itself, so this test needs neither makeStream nor products().
    ToolRun run = runDecode(folder, {"--satellite", "19", "--product", "temperature", "id6.wav"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("  channels: A 3B (mid-wave infrared), B 5 (thermal infrared)\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("temperature: channel B (5) of NOAA-19, "), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("lie beyond what an infrared sensor sees (150 to 350 K)"),
              std::string::npos)
        << run.output;
    double low = 0, high = 0;
    std::size_t at = run.output.find("temperature: channel B (5) of NOAA-19, ");
    ASSERT_NE(at, std::string::npos);
    // The result 2 means that both ends of the span were read; sscanf does not report whether the
    // text after the last number matched.
    ASSERT_EQ(std::sscanf(run.output.c_str() + at,
                          "temperature: channel B (5) of NOAA-19, %lf to %lf K", &low, &high),
              2);
    // The ends must lie within the same 150 to 350 K that the message above gives, which shows
    // that the flagged words were kept out of the span.
    EXPECT_GE(low, 150.0);
    EXPECT_LE(high, 350.0);
}

} // namespace

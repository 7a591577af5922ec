// tulma-synth sends a pass over the Earth; tulma-decode --project puts it on a map. GDAL reads
// the map back (gdalinfo, and its Python bindings in map_truth.py, which writes the
// projections' formulas out itself): the projection and corners are those asked for, the words
// lie where tulma-synth's truth says, the drawn coastline lies on the truth's, and what cannot
// be mapped is told.
#include "tests/support/temp_folder.h"
#include "tests/tools/support/tool_chain.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The tests' own elements: NOAA-19 on the morning of 12 March 2021.
const std::string kElements =
    "NOAA 19\n"
    "1 33591U 09005A   21071.50000000  .00000050  00000-0  50000-4 0  9995\n"
    "2 33591  99.1900  60.0000 0013500 150.0000 210.0000 14.12500000123453\n";
const std::string kStart = "2021-03-12T10:20:00Z";
// Five minutes northbound over the Bay of Bengal and the Himalaya.
constexpr int kLines = 600;

ToolRun runProgram(const TempFolder& folder, const std::string& program,
                   const std::vector<std::string>& arguments) {
    return runTool(program, arguments, folder.path());
}

ToolRun truthCheck(const TempFolder& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{TULMA_MAP_TRUTH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runProgram(folder, TULMA_GDAL_PYTHON, all);
}

// A figure the check prints after `label`.
// (No std::regex here: GCC 12 warns inside it under the sanitizers' optimisation.)
double figureAfter(const std::string& printed, const std::string& label) {
    std::size_t at = printed.find(label);
    if (at == std::string::npos) return NAN;
    at += label.size();
    while (at < printed.size() && std::isspace(static_cast<unsigned char>(printed[at]))) ++at;
    std::size_t end = printed.find_first_not_of("-0123456789.", at);
    if (end == at) return NAN;
    return std::stod(printed.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

std::vector<double> geoTransform(const std::string& json) {
    std::vector<double> figures;
    const std::size_t key = json.find("\"geoTransform\"");
    if (key == std::string::npos) return figures;
    const std::size_t open = json.find('[', key), close = json.find(']', key);
    if (open == std::string::npos || close == std::string::npos || close < open) return figures;
    std::stringstream list(json.substr(open + 1, close - open - 1));
    std::string figure;
    while (std::getline(list, figure, ',')) figures.push_back(std::stod(figure));
    return figures;
}

std::vector<double> worldFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<double> figures;
    double figure = 0.0;
    while (in >> figure) figures.push_back(figure);
    return figures;
}

// The truth's coast crossings on an equirectangular map, each within a cell of the coast drawn
// on it. Borders drawn over the coast where they meet it hide a few of its cells.
void expectCoastWithinACellOfTheTruths(const TempFolder& folder, const std::string& map) {
    ToolRun check =
        truthCheck(folder, {"coast", map, "pass.truth.png", "pass.truth-geo.csv", "4087"});
    ASSERT_EQ(check.exitStatus, 0) << check.errors;
    const double crossings = figureAfter(check.output, "coast crossings");
    const double within = figureAfter(check.output, "drawn coast");
    ASSERT_GT(crossings, 50) << check.output;
    EXPECT_GE(within / crossings, 0.97) << check.output;
}

class MapsTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        std::ofstream(*folder_ / "weather.tle") << kElements;
        synth_ =
            runSynth(*folder_, {"--tle", "weather.tle", "--start", kStart, "--satellite", "19",
                                "--lines", std::to_string(kLines), "--rate", "11025", "pass.wav"});
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(synth_.exitStatus, 0) << synth_.errors; }

    static ToolRun decode(std::vector<std::string> arguments) {
        std::vector<std::string> all{"--tle", "weather.tle", "--satellite",
                                     "19",    "--start",     kStart};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.push_back("pass.wav");
        return runDecode(*folder_, all);
    }
    static const TempFolder& folder() { return *folder_; }

private:
    static inline TempFolder* folder_ = nullptr;
    static inline ToolRun synth_;
};

TEST_F(MapsTool, EachProjectionIsReadBackAsWrittenAndKeepsTheWordsWhereTheTruthHasThem) {
    struct Case {
        const char* projection;
        int epsg;
    };
    const Case cases[] = {{"equirectangular", 4087}, {"mercator", 3395}, {"stereographic", 3995}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projection);
        const std::string name = std::string(c.projection) + ".tif";
        ToolRun run = decode({"--project", c.projection, "-o", name});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_NE(run.output.find("(EPSG:" + std::to_string(c.epsg) + ")"), std::string::npos)
            << run.output;

        ToolRun info = runProgram(folder(), TULMA_GDALINFO, {"-json", name});
        ASSERT_EQ(info.exitStatus, 0) << info.errors;
        // The projected system's own identifier closes its description.
        EXPECT_NE(info.output.find("ID[\\\"EPSG\\\"," + std::to_string(c.epsg) + "]]\""),
                  std::string::npos)
            << info.output.substr(0, 2000);
        EXPECT_NE(info.output.find("\"colorInterpretation\":\"Alpha\""), std::string::npos);
        std::vector<double> transform = geoTransform(info.output);
        ASSERT_EQ(transform.size(), 6u) << info.output.substr(0, 2000);
        EXPECT_GT(transform[1], 0.0);
        EXPECT_DOUBLE_EQ(transform[5], -transform[1]); // square cells, rows going south
        EXPECT_EQ(transform[2], 0.0);
        EXPECT_EQ(transform[4], 0.0);

        ToolRun check = truthCheck(folder(), {"correlation", name, "pass.truth.png",
                                              "pass.truth-geo.csv", std::to_string(c.epsg)});
        ASSERT_EQ(check.exitStatus, 0) << check.errors;
        EXPECT_GE(figureAfter(check.output, "correlation"), 0.98) << check.output;
        EXPECT_GT(figureAfter(check.output, "over"), kLines * 100) << check.output;
    }
}

TEST_F(MapsTool, AnAreaGivesTheMapsCornersAndThePngsWorldFileSaysWhatTheGeoTiffDoes) {
    const std::string area = "12,82,28,95";
    struct Case {
        const char* projection;
        int epsg;
        const char* resolution;
    };
    const Case cases[] = {{"equirectangular", 4087, "4"}, {"stereographic", 3995, "2.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projection);
        // The map's options in any order: the area before the projection too.
        const std::vector<std::string> map{"--area",     area,        "--resolution",
                                           c.resolution, "--project", c.projection};
        std::vector<std::string> tif = map, png = map;
        tif.insert(tif.end(), {"-o", "area.tif"});
        png.insert(png.end(), {"-o", "area.png"});
        ToolRun asTif = decode(tif);
        ASSERT_EQ(asTif.exitStatus, 0) << asTif.errors;
        ToolRun asPng = decode(png);
        ASSERT_EQ(asPng.exitStatus, 0) << asPng.errors;
        EXPECT_NE(asPng.output.find("world file: area.pgw"), std::string::npos) << asPng.output;

        ToolRun corners =
            truthCheck(folder(), {"corners", "area.tif", std::to_string(c.epsg), area});
        ASSERT_EQ(corners.exitStatus, 0) << corners.errors;
        // The cells are centred on the area's extent: no edge more than a cell off.
        EXPECT_LE(figureAfter(corners.output, "edges within"), 1.0) << corners.output;

        // The world file names the first cell's centre; the GeoTIFF its corner.
        std::vector<double> world = worldFile(folder() / "area.pgw");
        ToolRun info = runProgram(folder(), TULMA_GDALINFO, {"-json", "area.tif"});
        std::vector<double> transform = geoTransform(info.output);
        ASSERT_EQ(world.size(), 6u);
        ASSERT_EQ(transform.size(), 6u);
        EXPECT_NEAR(world[0], transform[1], 1e-6);
        EXPECT_NEAR(world[3], transform[5], 1e-6);
        EXPECT_NEAR(world[4], transform[0] + 0.5 * transform[1], 1e-3);
        EXPECT_NEAR(world[5], transform[3] + 0.5 * transform[5], 1e-3);
        // The cell's size on the ground at the area's middle is the one asked for.
        const double middle = 20.0 * M_PI / 180.0;
        if (c.epsg == 4087) {
            EXPECT_NEAR(transform[1] * std::cos(middle), 4000.0, 40.0);
        }
    }
}

TEST_F(MapsTool, TheCoastlineDrawnLiesWithinACellOfTheTruthsCoast) {
    ToolRun run =
        decode({"--project", "equirectangular", "--map", "--grid", "0", "-o", "coast.png"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    expectCoastWithinACellOfTheTruths(folder(), "coast.png");
}

// --map on a composite: the lines of the map's whole area, drawn on the cells its passes see.
TEST_F(MapsTool, OnACompositeTheCoastlineDrawnLiesWithinACellOfTheTruthsCoast) {
    ToolRun run =
        runDecode(folder(), {"--tle", "weather.tle", "--satellite", "19", "--start", kStart,
                             "--project", "equirectangular", "--area", "12,82,28,95", "--map",
                             "--grid", "0", "--compose", "coast-composite.png", "pass.wav"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_NE(run.output.find("with the coastlines, borders and grid"), std::string::npos)
        << run.output;
    expectCoastWithinACellOfTheTruths(folder(), "coast-composite.png");
}

TEST_F(MapsTool, TemperaturesAreKelvinAsFloatsWithNoDataWhereThePassIsNot) {
    ToolRun run = decode({"--product", "temperature", "--project", "mercator", "-o", "kelvin.tif"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    ToolRun info = runProgram(folder(), TULMA_GDALINFO, {"-json", "kelvin.tif"});
    ASSERT_EQ(info.exitStatus, 0) << info.errors;
    EXPECT_NE(info.output.find("\"type\":\"Float32\""), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("\"noDataValue\":-9999.0"), std::string::npos) << info.output;
    // Against the scene's own kelvin at the truth's control points.
    ToolRun check = truthCheck(folder(), {"correlation", "kelvin.tif", "pass.truth-kelvin.csv",
                                          "pass.truth-geo.csv", "3395"});
    ASSERT_EQ(check.exitStatus, 0) << check.errors;
    EXPECT_GE(figureAfter(check.output, "correlation"), 0.98) << check.output;
    EXPECT_LE(figureAfter(check.output, "difference"), 3.0) << check.output;
    EXPECT_GT(figureAfter(check.output, "over"), kLines * 100) << check.output;

    // Marks would stand in place of temperatures: --map leaves the kelvin as they are, and the
    // report says it drew none.
    ToolRun marked = decode(
        {"--product", "temperature", "--project", "mercator", "--map", "-o", "kelvin-map.tif"});
    ASSERT_EQ(marked.exitStatus, 0) << marked.errors;
    EXPECT_NE(marked.output.find("kelvin as 32-bit floats, without the coastlines, borders and "
                                 "grid"),
              std::string::npos)
        << marked.output;
    EXPECT_EQ(marked.output.find("with the coastlines"), std::string::npos) << marked.output;
    EXPECT_EQ(folder().read("kelvin-map.tif"), folder().read("kelvin.tif"));
}

TEST_F(MapsTool, WhatCannotBeMappedIsToldAndNoMapIsLeft) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--project", "equirectangular", "--area", "-60,-100,-50,-90"},
         "nothing of the pass falls in the area -60,-100,-50,-90"},
        {{"--project", "mercator", "--area", "-80,-180,80,180", "--resolution", "0.05"},
         "more than the 268435456 cells"},
        {{"--area", "10,80,30,95"}, "give --project too"},
        {{"--project", "conic"}, "unknown projection \"conic\""},
        {{"--project", "mercator", "--area", "10,80,30"}, "LAT0,LON0,LAT1,LON1"},
        {{"--project", "mercator", "--area", "10,80,95,90"}, "beyond +-90"},
        {{"--project", "mercator", "--resolution", "0"}, "--resolution"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", "refused.png"});
        ToolRun run = decode(arguments);
        EXPECT_EQ(run.exitStatus, 1);
        // One line tells it (a mistake on the command line is followed by where help is).
        const std::string first = run.errors.substr(0, run.errors.find('\n'));
        EXPECT_EQ(first.rfind("tulma-decode: error: ", 0), 0u) << run.errors;
        EXPECT_NE(first.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(folder().exists("refused.png"));
        EXPECT_FALSE(folder().exists("refused.pgw"));
    }
    ToolRun noOrbit =
        runDecode(folder(), {"--project", "mercator", "-o", "refused.png", "pass.wav"});
    EXPECT_EQ(noOrbit.exitStatus, 1);
    EXPECT_NE(noOrbit.errors.find("--project needs the pass's orbit"), std::string::npos)
        << noOrbit.errors;
}

// One recording under three names, told the same satellite and start: the three passes lie
// cell for cell on one another, every cell a tie that the first pass holds, however many are
// decoded at once and whichever finishes first; and its cells are those of the pass mapped
// alone.
TEST_F(MapsTool, ACompositeIsTheSameWhateverTheThreadsAndTheFirstOfPassesAsNearHoldsTheCell) {
    std::filesystem::copy_file(folder() / "pass.wav", folder() / "again.wav",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(folder() / "pass.wav", folder() / "thrice.wav",
                               std::filesystem::copy_options::overwrite_existing);
    const auto bytesOf = [&](const std::string& name) { return folder().read(name); };
    struct Case {
        const char* name;
        std::vector<std::string> product;
    };
    const Case cases[] = {{"words", {}}, {"kelvin", {"--product", "temperature"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> map = c.product;
        map.insert(map.end(), {"--project", "stereographic", "--area", "12,82,28,95"});
        std::vector<std::string> alone = map;
        alone.insert(alone.end(), {"-o", std::string(c.name) + "-alone.tif"});
        ToolRun single = decode(alone);
        ASSERT_EQ(single.exitStatus, 0) << single.errors;
        for (const char* threads : {"1", "3"}) {
            SCOPED_TRACE(threads);
            std::vector<std::string> all{"--tle",   "weather.tle", "--satellite", "19",
                                         "--start", kStart,        "-j",          threads};
            all.insert(all.end(), map.begin(), map.end());
            all.insert(all.end(), {"--compose", std::string(c.name) + "-" + threads + ".tif",
                                   "pass.wav", "again.wav", "thrice.wav"});
            ToolRun run = runDecode(folder(), all);
            ASSERT_EQ(run.exitStatus, 0) << run.errors;
        }
        const std::string one = std::string(c.name) + "-1", three = std::string(c.name) + "-3";
        EXPECT_EQ(bytesOf(one + ".tif"), bytesOf(three + ".tif"));
        EXPECT_EQ(bytesOf(one + ".passes.tif"), bytesOf(three + ".passes.tif"));
        EXPECT_EQ(bytesOf(one + ".tif"), bytesOf(std::string(c.name) + "-alone.tif"));
        ToolRun info =
            runProgram(folder(), TULMA_GDALINFO, {"-json", "-stats", three + ".passes.tif"});
        ASSERT_EQ(info.exitStatus, 0) << info.errors;
        EXPECT_EQ(figureAfter(info.output, "\"minimum\":"), 1.0) << info.output;
        EXPECT_EQ(figureAfter(info.output, "\"maximum\":"), 1.0) << info.output;
    }
}

// Two passes a hundred minutes apart overlap over the Norwegian Sea; a third recording has no
// name to tell its satellite by, and cannot be located.
TEST(MapsCompose, EachCellComesFromThePassNearestItsNadirAndAPassWithoutPlaceIsNamedAndLeftOut) {
    TempFolder folder;
    std::ofstream(folder / "weather.tle") << kElements;
    const std::string first = "SDRSharp_20210312_054300Z_137100000Hz_AF.wav";
    const std::string second = "SDRSharp_20210312_072400Z_137100000Hz_AF.wav";
    for (const auto& [name, start] :
         {std::pair{first, "2021-03-12T05:43:00Z"}, std::pair{second, "2021-03-12T07:24:00Z"}}) {
        ToolRun synth = runSynth(folder, {"--tle", "weather.tle", "--start", start, "--satellite",
                                          "19", "--lines", "500", "--rate", "11025", name});
        ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
    }
    std::filesystem::copy_file(folder / first, folder / "nameless.wav");

    ToolRun run = runDecode(folder, {"--tle", "weather.tle", "--project", "stereographic", "--area",
                                     "50,-40,75,30", "-j", "2", "--compose", "sea.tif", first,
                                     "nameless.wav", second});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.errors.find("error: nameless.wav: the name \"nameless.wav\" tells no satellite"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("1 of 3 recordings failed"), std::string::npos) << run.errors;
    EXPECT_NE(run.output.find("composite: sea.tif, "), std::string::npos) << run.output;
    EXPECT_FALSE(folder.exists("nameless.png"));

    std::ifstream list(folder / "sea.passes.csv");
    std::stringstream listed;
    listed << list.rdbuf();
    EXPECT_EQ(listed.str(), "pass,recording\n1," + first + "\n2,nameless.wav\n3," + second + "\n");

    ToolRun info = runProgram(folder, TULMA_GDALINFO, {"-json", "-stats", "sea.passes.tif"});
    ASSERT_EQ(info.exitStatus, 0) << info.errors;
    EXPECT_NE(info.output.find("\"type\":\"UInt16\""), std::string::npos);
    EXPECT_NE(info.output.find("ID[\\\"EPSG\\\",3995]]\""), std::string::npos);
    // Passes 1 and 3 only: the nameless one is in no cell.
    EXPECT_EQ(figureAfter(info.output, "\"minimum\":"), 1.0) << info.output;
    EXPECT_EQ(figureAfter(info.output, "\"maximum\":"), 3.0) << info.output;
    ToolRun mapInfo = runProgram(folder, TULMA_GDALINFO, {"-json", "sea.tif"});
    EXPECT_EQ(geoTransform(mapInfo.output), geoTransform(info.output));

    ToolRun check =
        truthCheck(folder, {"nadir", "sea.passes.tif", "3995",
                            "SDRSharp_20210312_054300Z_137100000Hz_AF.truth-geo.csv", "-",
                            "SDRSharp_20210312_072400Z_137100000Hz_AF.truth-geo.csv"});
    ASSERT_EQ(check.exitStatus, 0) << check.errors;
    const double shared = figureAfter(check.output, "shared cells");
    ASSERT_GT(shared, 1000) << check.output;
    EXPECT_GE(figureAfter(check.output, "pass's") / shared, 0.99) << check.output;
}

TEST(MapsCompose, NeedsAnAreaAndTakesNoPictureOfItsOwn) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // A pass's number in the index is 16-bit: 65,536 passes are refused before any is decoded,
    // given on the command line or with a list in a file (pass.wav below is one more).
    std::vector<std::string> tooMany{"--tle",  "x.tle",     "--project", "mercator",
                                     "--area", "0,0,10,10", "--compose", "all.tif"};
    std::ofstream list(folder / "passes.txt");
    for (int i = 0; i < 65535; ++i) {
        tooMany.push_back("pass" + std::to_string(i) + ".wav");
        list << tooMany.back() << "\n";
    }
    list.close();
    const Case cases[] = {
        {tooMany, "--compose numbers its passes up to 65535: compose fewer recordings at once"},
        {{"--tle", "x.tle", "--project", "mercator", "--area", "0,0,10,10", "--compose", "all.tif",
          "--files-from", "passes.txt"},
         "--compose numbers its passes up to 65535: passes.txt and the recordings given name "
         "more"},
        {{"--tle", "x.tle", "--project", "mercator", "--compose", "all.tif"},
         "give --project and --area"},
        {{"--tle", "x.tle", "--compose", "all.tif"}, "give --project and --area"},
        {{"--tle", "x.tle", "--project", "mercator", "--area", "0,0,10,10", "--compose", "all.tif",
          "-o", "one.png"},
         "-o does not go with it"},
        {{"--tle", "x.tle", "--project", "mercator", "--area", "0,0,10,10", "--compose", "all.tif",
          "--raw"},
         "--raw does not go with it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("pass.wav");
        ToolRun run = runDecode(folder, arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_FALSE(folder.exists("all.tif"));
    }
}

} // namespace

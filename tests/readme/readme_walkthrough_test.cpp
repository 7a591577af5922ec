// The README as a new user follows it: every shell command in the order the README gives them,
// in a fresh folder that holds the build folder as a clone would, with a home folder of its
// own, standard input from a pipe. The set-up commands run against the tree under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/readme/readme_commands.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

namespace {

namespace fs = std::filesystem;

// Both paths are fixed when the test is compiled, so the README, the presets and the programs are
// found whatever folder the test is started from.
const fs::path kSource = TULMA_SOURCE_DIR;
const fs::path kTree = TULMA_BUILD_DIR;
// When false, a README command for one of the benchmark targets is reported as skipped, since the
// tree has no such target to build.
constexpr bool kBenchmarksBuilt = TULMA_BENCHMARKS_BUILT;

// Targets that time things: the test checks that they exist and are up to date, and leaves
// the timing to whoever asks for it.
const std::set<std::string> kBenchmarkTargets = {"bench", "decode_bench"};

// A file that cannot be opened gives an empty string, not an error. The picture checks below rely
// on this: a missing picture fails its signature comparison like a damaged one.
std::string readText(const fs::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file is read on the first call and kept until the program ends, so the returned reference
// stays valid and the tests all see the same text.
const std::string& readme() {
    static const std::string text = readText(kSource / "README.md");
    return text;
}

// env sets HOME and then starts bash. With -e the command stops at its first failing step, and
// pipefail makes a pipeline fail when any part of it fails, not just the last. The empty input
// closes the pipe at once, so a program that reads standard input finds its end instead of
// waiting. A run is killed after 600 seconds.
ToolRun runShell(const std::string& command, const fs::path& folder, const fs::path& home) {
    return runTool("/usr/bin/env",
                   {"HOME=" + home.string(), "bash", "-e", "-o", "pipefail", "-c", command}, folder,
                   {}, 600);
}

std::string lastLines(const std::string& text, std::size_t count = 30) {
    std::size_t at = text.size();
    // Walks back from the end until count + 1 newlines are seen, because the newline that ends the
    // last line counts too. The result starts at the last newline counted: with count 1, "a\nb\n"
    // gives "\nb\n". A text with fewer lines comes back whole.
    for (std::size_t lines = 0; at > 0 && lines <= count; --at) {
        if (text[at - 1] == '\n') ++lines;
    }
    return text.substr(at);
}

std::string describe(const ToolRun& run) {
    return "exit status " + std::to_string(run.exitStatus) + (run.timedOut ? " (timed out)" : "") +
           "\n--- output (end) ---\n" + lastLines(run.output) + "\n--- errors (end) ---\n" +
           lastLines(run.errors);
}

// Compares the eight signature bytes only, so a picture cut off later still passes. A file shorter
// than eight bytes does not.
bool isPng(const fs::path& name) {
    std::string head = readText(name).substr(0, 8);
    return head == std::string("\x89PNG\r\n\x1a\n", 8);
}

// A map that tulma-decode --project writes as a GeoTIFF (little- or big-endian TIFF).
bool isTiff(const fs::path& name) {
    std::string head = readText(name).substr(0, 4);
    // The lengths are given because both signatures hold a zero byte, at which a plain C string
    // would end: "II*\0" would shrink to three characters and never equal the four bytes read.
    return head == std::string("II*\0", 4) || head == std::string("MM\0*", 4);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool endsWith(const std::string& text, const std::string& end) { return text.ends_with(end); }

// The pictures that a run of tulma-decode with these words makes: beside each recording, or in
// the folder of --output-dir, or the one of -o.
std::vector<fs::path> decodedPictures(const std::vector<std::string>& words) {
    std::vector<fs::path> pictures;
    fs::path folder;
    // Word 0 is the program itself.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // These options take the next word as their value, which must not be mistaken for a
        // recording. A new option with a value has to be added here once the README uses it:
        // otherwise its value, say 9600, would be expected to leave a picture 9600.png.
        bool valued = word == "-o" || word == "--output-dir" || word == "--channel-image" ||
                      word == "--channel" || word == "--rate" || word == "-j" ||
                      word == "--satellite" || word == "--product" || word == "--temperature-csv" ||
                      word == "--tle" || word == "--start" || word == "--geolocation" ||
                      word == "--coastlines" || word == "--grid" || word == "--map-colour" ||
                      word == "--utc-offset" || word == "--iq" || word == "--iq-rate" ||
                      word == "--iq-offset" || word == "--project" || word == "--area" ||
                      word == "--resolution" || word == "--compose";
        if (valued && i + 1 < words.size()) {
            // One named output replaces the pictures beside the recordings, so recordings already
            // gathered are dropped and later words no longer matter.
            if (word == "-o" || word == "--compose") return {words[i + 1]};
            // Holds for the recordings that follow it: "--output-dir maps a.wav b/c.wav" gives
            // maps/a.png and maps/c.png, while a recording named before the option keeps its own
            // folder, b/c.wav giving b/c.png.
            if (word == "--output-dir") folder = words[i + 1];
            ++i;
        } else if (!word.starts_with("-") && !word.starts_with("/")) {
            // What is left is a recording, unless it begins with "-" (a switch without a value) or
            // "/" (an absolute path); neither of those is expected to leave a picture.
            fs::path recording(word);
            pictures.push_back(folder.empty()
                                   ? recording.replace_extension(".png")
                                   : folder / recording.filename().replace_extension(".png"));
        }
    }
    return pictures;
}

// The presets that "cmake [--workflow] --list-presets" lists ("--workflow" or "").
std::vector<std::string> presetsOfTheTree(const std::string& kind) {
    // The scratch folder serves only as the home folder. cmake has to run in the source folder,
    // where it looks for CMakePresets.json. If cmake fails, the list is empty, and the callers
    // then report each preset they look up as lacking.
    TempFolder scratch;
    ToolRun run = runShell("cmake " + kind + " --list-presets", kSource, scratch.path());
    return run.exitStatus == 0 ? listedWorkflowPresets(run.output) : std::vector<std::string>{};
}

std::vector<std::string> workflowPresetsOfTheTree() { return presetsOfTheTree("--workflow"); }

TEST(Readme, ReadsWhole) {
    ShellCommands found = extractShellCommands(readme());
    // Each problem becomes a failure of its own, so one run shows them all.
    for (const std::string& problem : found.problems) ADD_FAILURE() << "README.md " << problem;
    EXPECT_FALSE(found.commands.empty());
}

TEST(Readme, ShowsEveryStepFromCloneToPackage) {
    struct Step {
        const char* what;
        const char* words; // part of one of the README's shell commands
    };
    const Step steps[] = {
        {"the prerequisites, sox among them", "apt-get install"},
        {"tulma-decode on a recording of another format", "build/bin/tulma-decode in.wav"},
        {"tulma-decode on many recordings at once", "build/bin/tulma-decode --output-dir"},
        {"the conversion of a recording to mono 8-bit 9600 Hz",
         "-c 1 -b 8 -e unsigned-integer -r 9600"},
        {"a run of tulma", "build/bin/tulma ./"},
        {"tulma-png finding the lines", "build/bin/tulma-png --auto"},
        {"an in-place run answered from a pipe", "printf y | build/bin/tulma"},
        {"cmake --install", "cmake --install build --prefix"},
        {"the package", "cpack -G DEB"},
        {"installing the package", "sudo dpkg -i"},
        {"removing the package", "sudo dpkg -r tulma"},
    };
    std::vector<ShellCommand> commands = extractShellCommands(readme()).commands;
    for (const Step& step : steps) {
        // A step counts as shown when its words occur anywhere in one command, so the rest of that
        // command may change freely. They must not be split over two commands.
        bool shown =
            std::any_of(commands.begin(), commands.end(), [&](const ShellCommand& command) {
                return contains(command.text, step.words);
            });
        EXPECT_TRUE(shown) << "README.md shows no command for " << step.what << " (\"" << step.words
                           << "\")";
    }
}

TEST(Readme, PrerequisitesAreInstalledAndAreWhatCiInstalls) {
    // Collects the packages of all apt-get lines together, to be compared with .ci/run as a whole
    // and then looked up one by one.
    std::vector<std::string> listed;
    std::vector<std::vector<std::string>> fullLines; // the lines for the tests as well as the tools
    for (const ShellCommand& command : extractShellCommands(readme()).commands) {
        if (classifyCommand(command.text) != CommandKind::Prerequisites) continue;
        std::vector<std::string> packages = aptPackages(command.text);
        listed.insert(listed.end(), packages.begin(), packages.end());
        // libgtest-dev marks a line as a full one. A line without it may list fewer packages, and
        // only its share in the whole list is compared.
        if (std::find(packages.begin(), packages.end(), "libgtest-dev") != packages.end())
            fullLines.push_back(packages);
    }
    ASSERT_FALSE(listed.empty()) << "README.md has no apt-get line";
    EXPECT_NE(std::find(listed.begin(), listed.end(), "sox"), listed.end())
        << "the README's commands need sox";

    std::vector<std::string> ci = scriptPackages(readText(kSource / ".ci/run"));
    for (const std::vector<std::string>& line : fullLines) {
        // Compared as sets, so order and repeated names do not matter.
        EXPECT_EQ(std::set<std::string>(line.begin(), line.end()),
                  std::set<std::string>(ci.begin(), ci.end()))
            << "a full prerequisites line (with sudo or without) lists other packages than .ci/run";
    }
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              std::set<std::string>(ci.begin(), ci.end()))
        << "the README's apt-get line and the packages of .ci/run differ";

    TempFolder scratch;
    // The skip ends the test here, so it has to come after the comparisons with .ci/run, which
    // need no dpkg and still count on other systems.
    if (runShell("command -v dpkg-query", scratch.path(), scratch.path()).exitStatus != 0) {
        GTEST_SKIP() << "dpkg-query is missing: cannot tell which packages are installed";
    }
    for (const std::string& package : listed) {
        // The single quotes keep the shell from expanding ${Status}, which is meant for
        // dpkg-query. The format has no newline, so the output can be compared whole below.
        ToolRun query = runShell("dpkg-query -W -f='${Status}' " + shellQuoted(package),
                                 scratch.path(), scratch.path());
        // Another apt-get may be running: its packages wait for their triggers, yet are installed.
        const bool installed = query.output == "install ok installed" ||
                               query.output == "install ok triggers-pending" ||
                               query.output == "install ok triggers-awaited";
        EXPECT_TRUE(installed) << package << " is not installed (" << query.output
                               << "): sudo apt-get install -y " << package;
    }
}

TEST(Readme, MarkedCommandsAreTheDemoAndTheTestSuite) {
    auto demo = markedCommand(readme(), "demo-command");
    ASSERT_TRUE(demo.has_value()) << "no command after <!-- demo-command -->";
    auto steps = parseBuildAndRun(demo->text);
    ASSERT_TRUE(steps.has_value())
        << "the demo command has a form this test does not know: " << demo->text;
    EXPECT_EQ(steps->target, "demo");
    // A demo command without a preset is accepted as it is; one with a preset is looked up among
    // the configure presets, not the workflow ones.
    if (!steps->preset.empty()) {
        std::vector<std::string> configure = presetsOfTheTree("");
        EXPECT_NE(std::find(configure.begin(), configure.end(), steps->preset), configure.end())
            << "the demo command names the preset " << steps->preset
            << ", which CMakePresets.json lacks";
    }

    auto test = markedCommand(readme(), "test-command");
    ASSERT_TRUE(test.has_value()) << "no command after <!-- test-command -->, which .ci/run runs";
    auto presets = parseWorkflowPresets(test->text);
    ASSERT_TRUE(presets.has_value())
        << "the test command has a form this test does not know: " << test->text;
    std::vector<std::string> known = workflowPresetsOfTheTree();
    // Each preset is checked by itself, so a command that chains several workflows names every one
    // that is lacking.
    for (const std::string& preset : *presets) {
        EXPECT_NE(std::find(known.begin(), known.end(), preset), known.end())
            << "the test command runs the workflow preset " << preset
            << ", which CMakePresets.json lacks";
    }
}

TEST(Readme, EveryCommandRunsInAFreshFolder) {
    TempFolder root;
    const fs::path clone = root / "clone", home = root / "home";
    fs::create_directories(clone);
    fs::create_directories(home);
    // The README's paths under build/ reach the real tree through this link. Removing the
    // temporary folder takes away the link and leaves the tree, since remove_all does not follow
    // symbolic links.
    fs::create_directory_symlink(kTree, clone / "build");
    const std::vector<std::string> workflowPresets = workflowPresetsOfTheTree();

    // The set-up commands build the tree under test while other tests run its programs: on a
    // tree that is not built they would relink those programs under them (a program that cannot
    // be started, or half written, in tests that pass when run again). The tree is built before
    // the tests, as the test presets' workflow does; one that is not is told here and not built.
    if (fs::exists(kTree / "build.ninja")) {
        // The -n after "--" goes to ninja, which then lists what it would do and builds nothing.
        // Only a tree with a build.ninja can be asked this way; with another generator the check
        // is left out.
        ToolRun listed =
            runShell("cmake --build " + shellQuoted(kTree.string()) + " -- -n", clone, home);
        ASSERT_EQ(listed.exitStatus, 0) << describe(listed);
        ASSERT_NE(listed.output.find("ninja: no work to do."), std::string::npos)
            << "the tree under test is not built: build it before running the tests\n"
            << listed.output.substr(0, 2000);
    }

    std::vector<ShellCommand> commands = extractShellCommands(readme()).commands;
    ASSERT_FALSE(commands.empty());
    // The commands share one folder and one home, so a later command may use files an earlier one
    // left, and the README's order matters. A failed EXPECT lets the next command run; a failed
    // ASSERT ends the whole walk.
    for (const ShellCommand& command : commands) {
        SCOPED_TRACE("README.md line " + std::to_string(command.line) + ": " + command.text);
        std::cout << "README.md line " << command.line << ": " << command.text << "\n";
        std::vector<std::string> words = commandWords(command.text);
        switch (classifyCommand(command.text)) {
        case CommandKind::Prerequisites:
            std::cout << "  checked for being installed, not run\n";
            break;
        case CommandKind::TestSuite: {
            auto presets = parseWorkflowPresets(command.text);
            ASSERT_TRUE(presets.has_value())
                << "a workflow command of a form this test does not know";
            for (const std::string& preset : *presets) {
                EXPECT_NE(std::find(workflowPresets.begin(), workflowPresets.end(), preset),
                          workflowPresets.end())
                    << "no workflow preset " << preset;
            }
            std::cout << "  its presets exist; not run (it runs this test)\n";
            break;
        }
        case CommandKind::BuildAndRun: {
            auto steps = parseBuildAndRun(command.text);
            ASSERT_TRUE(steps.has_value()) << "a set-up command of a form this test does not know";
            bool benchmark = kBenchmarkTargets.count(steps->target) > 0;
            if (benchmark && !kBenchmarksBuilt) {
                std::cout << "  SKIPPED: this tree is configured without benchmarks\n";
                // Leaves the switch, not the loop: the walk goes on with the next command.
                break;
            }
            // What runs is put together from the parsed steps for the source and build trees under
            // test, not the README's own text, which is why it is printed as well.
            std::string run = buildAndRunCommand(*steps, kSource, kTree, benchmark);
            std::cout << "  run against the tree under test"
                      << (benchmark ? ", the benchmark only listed" : "") << ": " << run << "\n";
            ToolRun result = runShell(run, clone, home);
            EXPECT_EQ(result.exitStatus, 0) << describe(result);
            if (steps->target == "demo") {
                EXPECT_TRUE(isPng(kTree / "demo" / "demo.png"))
                    << "the demo left no build/demo/demo.png";
            }
            break;
        }
        case CommandKind::AsRoot: {
            // Not run; the files it names (by a path or a pattern) must be there.
            std::string check = "for name in";
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (words[i].front() != '-' && words[i].find_first_of("/*") != std::string::npos)
                    check += " " + words[i];
            }
            check += "; do [ -e \"$name\" ] || { echo \"$name\"; exit 1; }; done";
            ToolRun result = runShell(check, clone, home);
            EXPECT_EQ(result.exitStatus, 0)
                << "it names a file that is not there: " << result.output;
            std::cout << "  needs root: not run; the files it names are there\n";
            break;
        }
        case CommandKind::Plain: {
            // Run word for word as the README has it, with the clone as the current folder.
            ToolRun result = runShell(command.text, clone, home);
            EXPECT_EQ(result.exitStatus, 0) << describe(result);
            // The last word is taken for the picture only if it ends in .png, so a tulma-png
            // command that ends otherwise is judged by its exit status alone.
            if (!words.empty() && endsWith(words.front(), "tulma-png") &&
                endsWith(words.back(), ".png")) {
                EXPECT_TRUE(isPng(clone / words.back()))
                    << "tulma-png left no picture " << words.back();
            }
            if (!words.empty() && endsWith(words.front(), "tulma-decode")) {
                for (const fs::path& picture : decodedPictures(words)) {
                    // A .tif name can only come from -o or --compose, as pictures named after
                    // recordings get .png. An absolute path given there is used as it stands,
                    // because joining it to the clone's path drops the clone.
                    const bool tiff = picture.extension() == ".tif";
                    EXPECT_TRUE(tiff ? isTiff(clone / picture) : isPng(clone / picture))
                        << "tulma-decode left no picture " << picture;
                }
            }
            std::cout << "  exit status " << result.exitStatus << "\n";
            break;
        }
        }
    }
}

} // namespace

// How the README test reads a document: a command it misses is a command that nobody runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readme/readme_commands.h"

namespace {

// Has the same two fields as ShellCommand; the line is that of the command's first line, counted
// from 1 with the opening fence included.
struct Expected {
    int line;
    std::string text;
};

// One document and what must come out of it. `problems` is only a count, so the wording of the
// messages can change freely; it defaults to 0, and just the broken documents at the end of the
// table set it.
struct Extraction {
    const char* what;
    std::string markdown;
    std::vector<Expected> commands;
    std::size_t problems = 0;
};

TEST(ReadmeCommands, TakesEveryLineOfEveryShellBlockAndNothingElse) {
    const Extraction cases[] = {
        {"one block", "Text\n\n```sh\nls -l\necho hi\n```\n", {{4, "ls -l"}, {5, "echo hi"}}},
        {"blocks in other languages and plain blocks are skipped",
         "```\nnot a command\n```\n```text\nnor this\n```\n```cpp\nint x;\n```\n```sh\nls\n```\n",
         {{11, "ls"}}},
        {"bash and shell blocks count too",
         "```bash\na\n```\n```Shell\nb\n```\n",
         {{2, "a"}, {5, "b"}}},
        {"a block inside a list item loses its indentation",
         "1. Convert:\n\n   ```sh\n   sox in.wav out.wav\n   ```\n",
         {{4, "sox in.wav out.wav"}}},
        {"blank lines and comment lines are no commands; a comment after a command stays",
         "```sh\n\n# set-up\nmake  # build\n\n```\n",
         {{4, "make  # build"}}},
        {"a line ending in a backslash goes on in the next",
         "```sh\nsox in.wav \\\n  -r 9600 out.wav\nls\n```\n",
         {{2, "sox in.wav   -r 9600 out.wav"}, {4, "ls"}}},
        {"a longer fence holds a shorter one",
         "````sh\necho '```'\n```\necho still\n````\n",
         {{2, "echo '```'"}, {3, "```"}, {4, "echo still"}}},
        {"tilde fences and Windows line ends", "~~~sh\r\nls\r\n~~~\r\n", {{2, "ls"}}},
        {"a block that is never closed is a problem", "```sh\nls\n", {{2, "ls"}}, 1},
        {"a command continued past its block is a problem", "```sh\nls \\\n```\n", {}, 1},
    };
    for (const Extraction& c : cases) {
        // Names the case in a failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.what);
        ShellCommands found = extractShellCommands(c.markdown);
        // Must be an ASSERT: the loop below indexes both lists by the expected size and would read
        // past the end of a shorter result. A failure leaves the whole test, so later cases are
        // not run.
        ASSERT_EQ(found.commands.size(), c.commands.size());
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(found.commands[i].line, c.commands[i].line);
            EXPECT_EQ(found.commands[i].text, c.commands[i].text);
        }
        EXPECT_EQ(found.problems.size(), c.problems);
    }
}

TEST(ReadmeCommands, FindsTheCommandAfterAMarker) {
    // Each marker covers a different path: the first has its fence on the next line, the second
    // has a blank line before the fence and a comment inside the block, and the third is followed
    // by plain text.
    const std::string markdown =
        "Build:\n\n<!-- demo-command -->\n```sh\ncmake -S . -B build\n```\n\n"
        "<!-- test-command -->\n\n```sh\n# the tests\nctest\n```\n<!-- no-block -->\nText\n";
    auto demo = markedCommand(markdown, "demo-command");
    ASSERT_TRUE(demo.has_value());
    EXPECT_EQ(demo->text, "cmake -S . -B build");
    EXPECT_EQ(demo->line, 5);
    auto test = markedCommand(markdown, "test-command");
    ASSERT_TRUE(test.has_value());
    EXPECT_EQ(test->text, "ctest");
    // A marker without a block and a marker that is absent look the same to the caller: both give
    // an empty optional.
    EXPECT_FALSE(markedCommand(markdown, "no-block").has_value());
    EXPECT_FALSE(markedCommand(markdown, "missing").has_value());
}

TEST(ReadmeCommands, SortsCommandsByHowTheyAreChecked) {
    struct Case {
        std::string command;
        CommandKind kind;
    };
    // Several cases differ in one word to show which words decide. "cmake --build --preset
    // default" is Plain because "--preset" is not the second word, and "echo sudo apt-get install"
    // is Plain because sudo is not the first.
    const Case cases[] = {
        {"sudo apt-get install -y g++ cmake", CommandKind::Prerequisites},
        {"apt-get install sox", CommandKind::Prerequisites},
        {"sudo dpkg -i build/tulma_1.1_*.deb", CommandKind::AsRoot},
        {"sudo cmake --install build", CommandKind::AsRoot},
        {"cmake -S . -B build && cmake --build build -j", CommandKind::BuildAndRun},
        {"cmake --preset default && cmake --build --preset default", CommandKind::BuildAndRun},
        {"cmake --preset=default", CommandKind::BuildAndRun},
        {"cmake --workflow --preset default", CommandKind::TestSuite},
        {"cmake --build --preset default", CommandKind::Plain},
        {"cmake --install build --prefix ~/.local", CommandKind::Plain},
        {"build/bin/tulma ./pass.wav pass.img", CommandKind::Plain},
        {"(cd build && cpack -G DEB)", CommandKind::Plain},
        {"echo sudo apt-get install", CommandKind::Plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(classifyCommand(c.command), c.kind);
    }
}

// Parses and rebuilds in one go, so the expected strings check both halves. Source and build
// folders are replaced by /src and /tree, which shows that neither "." nor "build" is carried over
// from the document.
TEST(ReadmeCommands, RunsTheBuildStepsAgainstTheTreeUnderTest) {
    struct Case {
        std::string command;
        bool dryRun;
        std::optional<std::string> run; // nothing when the form is not understood
    };
    // The refused forms matter as much as the accepted ones: another build folder, a foreign third
    // step, a missing build step, two different presets, extra options beside a preset, and
    // "--target" or "--preset" without a name. Only the "bench" case asks for a dry run and ends
    // in "-- -n".
    const Case cases[] = {
        {"cmake -S . -B build && cmake --build build -j && cmake --build build --target demo",
         false,
         "cmake -S '/src' -B '/tree' && cmake --build '/tree' -j && cmake --build '/tree' --target "
         "'demo'"},
        {"cmake -S . -B build && cmake --build build -j && cmake --build build --target bench",
         true,
         "cmake -S '/src' -B '/tree' && cmake --build '/tree' -j && cmake --build '/tree' --target "
         "'bench' -- -n"},
        {"cmake -S . -B build && cmake --build build", false,
         "cmake -S '/src' -B '/tree' && cmake --build '/tree'"},
        {"cmake -S . -B build && cmake --build build --parallel", false,
         "cmake -S '/src' -B '/tree' && cmake --build '/tree' --parallel"},
        {"cmake -S . -B elsewhere && cmake --build elsewhere", false, std::nullopt},
        {"cmake -S . -B build && cmake --build build && rm -rf /", false, std::nullopt},
        {"cmake -S . -B build", false, std::nullopt},
        // Through a preset: the tree under test is configured as it is.
        {"cmake --preset default && cmake --build --preset default && cmake --build --preset "
         "default --target demo",
         false,
         "cmake -S '/src' -B '/tree' && cmake --build '/tree' && cmake --build '/tree' --target "
         "'demo'"},
        {"cmake --preset=default && cmake --build --preset=default", false,
         "cmake -S '/src' -B '/tree' && cmake --build '/tree'"},
        {"cmake --preset default && cmake --build --preset tools", false, std::nullopt},
        {"cmake --preset default && cmake --build --preset default -j", false, std::nullopt},
        {"cmake --preset default && cmake --build --preset default && cmake --build --preset "
         "default --target",
         false, std::nullopt},
        {"cmake --preset default -S elsewhere && cmake --build --preset default", false,
         std::nullopt},
        {"cmake --preset && cmake --build --preset default", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto steps = parseBuildAndRun(c.command);
        // Stops before the comparison below if only one side has a value, since *c.run may be read
        // only when it holds one.
        ASSERT_EQ(steps.has_value(), c.run.has_value());
        if (steps) {
            EXPECT_EQ(buildAndRunCommand(*steps, "/src", "/tree", c.dryRun), *c.run);
            // The prefix matches both "--preset P" and "--preset=P". The preset must be kept in
            // the parsed steps even though the rebuilt command does not contain it.
            EXPECT_EQ(steps->preset, c.command.starts_with("cmake --preset") ? "default" : "");
        }
    }
}

TEST(ReadmeCommands, ReadsWorkflowPresetsAndPackageLists) {
    using Names = std::vector<std::string>;
    // Both spellings of the option are mixed in one command, as each step is matched on its own.
    EXPECT_EQ(
        parseWorkflowPresets("cmake --workflow --preset default && cmake --workflow --preset=fuzz"),
        (Names{"default", "fuzz"}));
    // The valid first step does not count once another step fails: the result is empty, not a list
    // with "default" alone.
    EXPECT_FALSE(parseWorkflowPresets("cmake --workflow --preset default && ctest").has_value());
    EXPECT_EQ(listedWorkflowPresets(
                  "Available workflow presets:\n\n  \"default\"\n  \"sanitize\" - Sanitized\n"),
              (Names{"default", "sanitize"}));
    // Covers three things that must drop out: the words up to "install", the options, and the
    // comment, which commandWords cuts off.
    EXPECT_EQ(aptPackages("sudo apt-get install -y -q g++ libpng-dev  # compilers"),
              (Names{"g++", "libpng-dev"}));
    // The list line is indented and has other lines around it, so this also checks that lines are
    // trimmed before the comparison.
    EXPECT_EQ(scriptPackages("set -e\n  packages=(g++ cmake sox)\nmissing=()\n"),
              (Names{"g++", "cmake", "sox"}));
    // A script without the list gives an empty vector, so a caller cannot tell it from an empty
    // list.
    EXPECT_TRUE(scriptPackages("no list here\n").empty());
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
}

} // namespace

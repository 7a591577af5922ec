#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The shell commands of a Markdown document, as a new user would type them: every line of
// every ```sh block (also ```bash and ```shell), blocks indented inside list items included.
struct ShellCommand {
    int line = 0;     // where the command starts in the document, counted from 1
    std::string text; // with the block's indentation taken off and continued lines joined
};

struct ShellCommands {
    std::vector<ShellCommand> commands;
    std::vector<std::string> problems; // what keeps the document from being read whole
};

// Blank lines and lines that hold only a comment are no commands.
ShellCommands extractShellCommands(std::string_view markdown);

// The first command of the shell block that follows the line "<!-- marker -->".
std::optional<ShellCommand> markedCommand(std::string_view markdown, std::string_view marker);

// How the test meets a command.
enum class CommandKind {
    Prerequisites, // sudo apt-get install ...: checked for being installed
    BuildAndRun,   // cmake -S . -B build && ... or cmake --preset P && ...: run against the tree
                   // under test
    TestSuite,     // cmake --workflow --preset ...: the presets must exist (it runs this test)
    AsRoot,        // any other sudo line: not run; the files it names must exist
    Plain,         // everything else: run as it stands
};
CommandKind classifyCommand(std::string_view command);

// The words of a command, split at blanks; a '#' that begins a word ends the command.
std::vector<std::string> commandWords(std::string_view command);

// "cmake -S . -B build && cmake --build build -j [&& cmake --build build --target T]", or the
// same through a preset: "cmake --preset P && cmake --build --preset P [&& cmake --build
// --preset P --target T]".
struct BuildAndRun {
    std::string parallel; // the option of the build step: "-j", "-j4", "--parallel" or ""
    std::string target;   // the target built last; empty when there is none
    std::string preset;   // the configure and build preset; empty in the first form
};
std::optional<BuildAndRun> parseBuildAndRun(std::string_view command);

// The same steps for the source folder and the build folder given; with `dryRunTarget` the
// target's commands are only listed (make and ninja both take -n), not run.
std::string buildAndRunCommand(const BuildAndRun& steps, const std::filesystem::path& source,
                               const std::filesystem::path& build, bool dryRunTarget);

// The presets of "cmake --workflow --preset A && cmake --workflow --preset B ..."; nothing when
// the command has another form.
std::optional<std::vector<std::string>> parseWorkflowPresets(std::string_view command);

// The workflow presets that "cmake --workflow --list-presets" prints.
std::vector<std::string> listedWorkflowPresets(std::string_view printed);

// The packages of "[sudo] apt-get install [-y ...] p1 p2 ...".
std::vector<std::string> aptPackages(std::string_view command);

// The packages of the line "packages=(p1 p2 ...)" of a shell script.
std::vector<std::string> scriptPackages(std::string_view script);

// A word quoted for the shell.
std::string shellQuoted(std::string_view word);

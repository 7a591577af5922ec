/*
 * Reads shell commands out of Markdown text and works out what each one asks for, without running
 * any. Text is cut into lines, fenced blocks are followed line by line, and the commands found
 * come out as plain strings. Those strings then go through two shared splitters, one at "&&" and
 * one at blanks, and the word lists are compared with the few forms that are understood. A command
 * in another form gives an empty optional, not a best guess. No state is kept between calls.
 */
#include "tests/readme/readme_commands.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

namespace {

// The views point into `text`, so the caller's buffer must outlive them. Blank lines are kept,
// which lets callers turn an index into a line number by adding 1. A final newline adds no extra
// line: "a\n" gives one line, "a\n\n" gives two.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Windows line ends are dropped here, so that no later comparison has to allow for a '\r'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A tab counts as one character, like a space, because the result is used as a number of
// characters to cut off.
std::size_t indentOf(std::string_view line) {
    std::size_t indent = 0;
    while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
    return indent;
}

std::string_view trimmed(std::string_view text) {
    text.remove_prefix(indentOf(text));
    // The cast matters: std::isspace is undefined for negative values, which a plain char can hold
    // for bytes outside ASCII.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// An opening or closing fence: three or more backticks or tildes, then the info string.
struct Fence {
    char mark = 0;
    std::size_t length = 0;
    std::string language;
};

// Counts the run of equal marks, then takes the first word after it as the language, in lower
// case: "```Shell" gives "shell". The word also ends at '{', so attributes written right behind
// the language do not become part of it. A line with fewer than three marks is no fence.
std::optional<Fence> fenceOf(std::string_view line) {
    std::string_view rest = line.substr(indentOf(line));
    if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return std::nullopt;
    Fence fence{rest[0], 0, {}};
    while (fence.length < rest.size() && rest[fence.length] == fence.mark) ++fence.length;
    if (fence.length < 3) return std::nullopt;
    std::string_view info = trimmed(rest.substr(fence.length));
    fence.language = std::string(info.substr(0, info.find_first_of(" \t{")));
    std::transform(fence.language.begin(), fence.language.end(), fence.language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return fence;
}

bool isShellLanguage(const std::string& language) {
    return language == "sh" || language == "bash" || language == "shell";
}

// A closing fence uses the same mark, is at least as long as the opening one and names no
// language. After "````sh" a line of three backticks is therefore still content, and so is "```sh"
// inside an open block.
bool closes(const Fence& opening, std::string_view line) {
    auto fence = fenceOf(line);
    return fence && fence->mark == opening.mark && fence->length >= opening.length &&
           fence->language.empty();
}

// A line of a block without the block's own indentation.
std::string_view inBlock(std::string_view line, std::size_t blockIndent) {
    // The smaller of the two indents is cut, so a line indented less than its fence loses blanks
    // only, never text.
    return line.substr(std::min(indentOf(line), blockIndent));
}

// The result always holds at least one step, though it may be an empty string, so callers may read
// steps[0] unchecked.
std::vector<std::string> splitSteps(std::string_view command) {
    std::vector<std::string> steps;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = command.find("&&", start);
        // When no "&&" is left, `at` is npos and the count is huge; substr then stops at the end
        // of the command.
        steps.emplace_back(trimmed(command.substr(start, at - start)));
        if (at == std::string_view::npos) return steps;
        start = at + 2;
    }
}

using Words = std::vector<std::string>;

} // namespace

ShellCommands extractShellCommands(std::string_view markdown) {
    ShellCommands found;
    std::vector<std::string_view> lines = splitLines(markdown);
    std::optional<Fence> open;
    std::size_t blockIndent = 0;
    int openedAt = 0;
    // Holds the joined start of a command whose last line ended in a backslash. It is empty
    // between commands, and `pendingLine` means something only while it is not.
    std::string pending;
    int pendingLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        std::string_view line = lines[i];
        if (!open) {
            // The fence is stored whatever its language. Blocks in other languages must be
            // followed to their end too, or fences shown inside them would be taken for new
            // blocks.
            if ((open = fenceOf(line))) {
                blockIndent = indentOf(line);
                openedAt = number;
            }
            continue;
        }
        // Tested before the language and before any joining, so a closing fence ends the block
        // even when the line above it ended in a backslash.
        if (closes(*open, line)) {
            if (!pending.empty()) {
                found.problems.push_back("line " + std::to_string(pendingLine) +
                                         ": the command goes on past the end of its block");
                pending.clear();
            }
            open.reset();
            continue;
        }
        if (!isShellLanguage(open->language)) continue;
        std::string_view content = inBlock(line, blockIndent);
        // Only the first line of a command may be skipped as blank or comment; a continuation line
        // is always appended, and a blank one simply ends the command.
        if (pending.empty()) {
            std::string_view words = trimmed(content);
            if (words.empty() || words.front() == '#') continue;
            pendingLine = number;
        }
        pending += content;
        // Blanks at the end go first, so that the last character left shows whether the command
        // goes on.
        while (!pending.empty() && std::isspace(static_cast<unsigned char>(pending.back())))
            pending.pop_back();
        if (!pending.empty() && pending.back() == '\\') {
            pending.pop_back(); // the shell joins a line ending in a backslash with the next
            continue;
        }
        // The number is that of the first line, also for a joined command. Trimming takes off
        // indentation deeper than that of the block.
        found.commands.push_back({pendingLine, std::string(trimmed(pending))});
        pending.clear();
    }
    // Commands already taken from the unclosed block stay in the result; the problem names the
    // line of the opening fence.
    if (open) {
        found.problems.push_back("line " + std::to_string(openedAt) +
                                 ": the block is never closed");
    }
    return found;
}

std::optional<ShellCommand> markedCommand(std::string_view markdown, std::string_view marker) {
    const std::string comment = "<!-- " + std::string(marker) + " -->";
    std::vector<std::string_view> lines = splitLines(markdown);
    std::size_t i = 0;
    while (i < lines.size() && trimmed(lines[i]) != comment) ++i;
    // One test covers two cases: the marker was not found, or it is the last line and nothing
    // follows it.
    if (++i >= lines.size()) return std::nullopt;
    while (i < lines.size() && trimmed(lines[i]).empty()) ++i;
    if (i >= lines.size()) return std::nullopt;
    auto fence = fenceOf(lines[i]);
    if (!fence || !isShellLanguage(fence->language)) return std::nullopt;
    // Starts behind the opening fence and stops at the closing one. The first line that is neither
    // blank nor a comment is returned on its own; continued lines are not joined here.
    for (++i; i < lines.size() && !closes(*fence, lines[i]); ++i) {
        std::string_view words = trimmed(lines[i]);
        if (!words.empty() && words.front() != '#')
            return ShellCommand{static_cast<int>(i) + 1, std::string(words)};
    }
    return std::nullopt;
}

std::vector<std::string> commandWords(std::string_view command) {
    std::istringstream stream{std::string(command)};
    Words words;
    // Extraction skips runs of blanks and never yields an empty word, so front() is valid. Quotes
    // have no meaning here: 'a b' in quotes becomes two words.
    for (std::string word; stream >> word;) {
        if (word.front() == '#') break;
        words.push_back(word);
    }
    return words;
}

CommandKind classifyCommand(std::string_view command) {
    Words words = commandWords(command);
    // Reads past the end as an empty word, so that short commands need no size checks below.
    auto at = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
    // sudo is decided first, so "sudo cmake --install build" counts as AsRoot and never reaches
    // the cmake tests. Only the leading words count: "cmake --preset=default" alone is
    // BuildAndRun, though parseBuildAndRun later turns it down for having one step.
    if (at(0) == "sudo") {
        return at(1) == "apt-get" && at(2) == "install" ? CommandKind::Prerequisites
                                                        : CommandKind::AsRoot;
    }
    if (at(0) == "apt-get" && at(1) == "install") return CommandKind::Prerequisites;
    if (at(0) == "cmake" && at(1) == "--workflow") return CommandKind::TestSuite;
    if (at(0) == "cmake" &&
        (at(1) == "-S" || at(1) == "--preset" || at(1).starts_with("--preset="))) {
        return CommandKind::BuildAndRun;
    }
    return CommandKind::Plain;
}

namespace {

// The preset that `words` name after `lead` ("--preset P" or "--preset=P"), and the words left
// after it; nothing when they do not begin so.
std::optional<std::pair<std::string, Words>> afterPreset(const Words& words, const Words& lead) {
    // At least one word must follow `lead`; this keeps both std::equal and the first read of `at`
    // inside the list.
    if (words.size() <= lead.size() || !std::equal(lead.begin(), lead.end(), words.begin()))
        return std::nullopt;
    auto at = words.begin() + static_cast<std::ptrdiff_t>(lead.size());
    std::string preset;
    // `at` ends on the last word used. For "cmake --build --preset default --target demo" it moves
    // on to "default", leaving {"--target", "demo"}. A "--preset" with no name after it leaves
    // `preset` empty and fails below.
    if (*at == "--preset" && at + 1 != words.end()) {
        preset = *++at;
    } else if (at->starts_with("--preset=")) {
        preset = at->substr(9);
    }
    if (preset.empty()) return std::nullopt;
    return std::pair{preset, Words(at + 1, words.end())};
}

// Needs two or three steps, which parseBuildAndRun has checked. Each step must name the same
// preset, and the first two may carry nothing else, so a "-j" is refused here and `parallel` stays
// empty.
std::optional<BuildAndRun> parsePresetBuildAndRun(const std::vector<std::string>& steps) {
    auto configure = afterPreset(commandWords(steps[0]), {"cmake"});
    auto build = afterPreset(commandWords(steps[1]), {"cmake", "--build"});
    if (!configure || !configure->second.empty() || !build || build->first != configure->first ||
        !build->second.empty()) {
        return std::nullopt;
    }
    BuildAndRun parsed;
    parsed.preset = configure->first;
    if (steps.size() == 3) {
        auto target = afterPreset(commandWords(steps[2]), {"cmake", "--build"});
        if (!target || target->first != parsed.preset || target->second.size() != 2 ||
            target->second[0] != "--target") {
            return std::nullopt;
        }
        parsed.target = target->second[1];
    }
    return parsed;
}

} // namespace

std::optional<BuildAndRun> parseBuildAndRun(std::string_view command) {
    std::vector<std::string> steps = splitSteps(command);
    if (steps.size() < 2 || steps.size() > 3) return std::nullopt;
    // Index 1 exists because a command is classified as BuildAndRun only by its second word.
    if (classifyCommand(steps[0]) == CommandKind::BuildAndRun &&
        commandWords(steps[0])[1] != "-S") {
        return parsePresetBuildAndRun(steps);
    }
    if (commandWords(steps[0]) != Words{"cmake", "-S", ".", "-B", "build"}) return std::nullopt;
    BuildAndRun parsed;
    Words build = commandWords(steps[1]);
    // The option must be a single word: "-j4" fits, while "-j 4" makes five words and fails the
    // comparison below. It is taken off so that the rest can be compared whole.
    if (build.size() == 4 && (build[3].starts_with("-j") || build[3] == "--parallel")) {
        parsed.parallel = build[3];
        build.pop_back();
    }
    if (build != Words{"cmake", "--build", "build"}) return std::nullopt;
    if (steps.size() == 3) {
        Words target = commandWords(steps[2]);
        // The size is compared first, since begin() + 4 needs that many words. A third step such
        // as "rm -rf /" stops here.
        if (target.size() != 5 || Words(target.begin(), target.begin() + 4) !=
                                      Words{"cmake", "--build", "build", "--target"}) {
            return std::nullopt;
        }
        parsed.target = target[4];
    }
    return parsed;
}

// The preset is left out on purpose of the result: only `parallel` and `target` shape the command.
// `parallel` goes in unquoted, as parseBuildAndRun yields it as one word.
std::string buildAndRunCommand(const BuildAndRun& steps, const std::filesystem::path& source,
                               const std::filesystem::path& build, bool dryRunTarget) {
    const std::string tree = shellQuoted(build.string());
    std::string command =
        "cmake -S " + shellQuoted(source.string()) + " -B " + tree + " && cmake --build " + tree;
    if (!steps.parallel.empty()) command += " " + steps.parallel;
    if (!steps.target.empty()) {
        command += " && cmake --build " + tree + " --target " + shellQuoted(steps.target);
        // Options behind "--" go to the build tool and not to cmake. The build step before it
        // still runs for real.
        if (dryRunTarget) command += " -- -n";
    }
    return command;
}

std::optional<std::vector<std::string>> parseWorkflowPresets(std::string_view command) {
    std::vector<std::string> presets;
    // A single step of another form rejects the whole command, so a list that is returned names a
    // preset for each step.
    for (const std::string& step : splitSteps(command)) {
        Words words = commandWords(step);
        if (words.size() == 4 &&
            Words(words.begin(), words.begin() + 3) == Words{"cmake", "--workflow", "--preset"}) {
            presets.push_back(words[3]);
        } else if (words.size() == 3 && words[0] == "cmake" && words[1] == "--workflow" &&
                   words[2].starts_with("--preset=")) {
            presets.push_back(words[2].substr(9));
        } else {
            return std::nullopt;
        }
    }
    return presets;
}

std::vector<std::string> listedWorkflowPresets(std::string_view printed) {
    // Available workflow presets:
    //
    //   "default"
    //   "sanitize" - Sanitized build
    std::vector<std::string> presets;
    for (std::string_view line : splitLines(printed)) {
        std::string_view words = trimmed(line);
        // The heading and blank lines have no leading quote and drop out. For "sanitize" in quotes
        // the closing quote is at index 9, so 8 characters are taken from index 1.
        if (words.size() < 2 || words.front() != '"') continue;
        std::size_t end = words.find('"', 1);
        if (end != std::string_view::npos) presets.emplace_back(words.substr(1, end - 1));
    }
    return presets;
}

std::vector<std::string> aptPackages(std::string_view command) {
    Words words = commandWords(command);
    // Searching for "install" makes the leading sudo optional; words before it are ignored, and
    // without it the list is empty.
    auto install = std::find(words.begin(), words.end(), "install");
    std::vector<std::string> packages;
    if (install == words.end()) return packages;
    std::copy_if(install + 1, words.end(), std::back_inserter(packages),
                 [](const std::string& word) { return word.front() != '-'; });
    return packages;
}

std::vector<std::string> scriptPackages(std::string_view script) {
    for (std::string_view line : splitLines(script)) {
        std::string_view words = trimmed(line);
        if (!words.starts_with("packages=(")) continue;
        // 10 is the length of "packages=(". Only the first such line is read, and the list ends at
        // its ')' or at the end of that line.
        words.remove_prefix(10);
        return commandWords(words.substr(0, words.find(')')));
    }
    return {};
}

std::string shellQuoted(std::string_view word) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

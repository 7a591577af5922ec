#pragma once

#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The companion tools' command lines, read by glibc's getopt_long: options "--name value" or
// "--name=value" (or a unique abbreviation of the name), and short ones "-x value" or "-xvalue"
// where the table gives a letter, anywhere among the names; "--" ends the options, and "-" is a
// name (standard input or output). --help, -h and --version are known to every tool.

struct KnownOption {
    std::string_view name; // without its dashes: "width"
    bool takesValue = false;
    char letter = 0; // the short form, if any: 'o' for -o
};

struct GivenOption {
    std::string_view name; // as the table spells it
    std::string value;     // empty for an option that takes none
};

enum class ToolRequest { Run, Help, Version };

struct ParsedArguments {
    ToolRequest request = ToolRequest::Run;
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> names;   // the arguments that are no options, in their order
    std::size_t namesBeforeEnd = 0;   // how many of them came before "--" (all, without it)
};

// Reads `arguments` (without the program's own name). False, with the reason in `error`, for
// an unknown or ambiguous option, a missing or empty value, a value given to an option that
// takes none, or an empty name. Reading stops at --help or --version.
[[nodiscard]] bool parseArguments(std::span<const KnownOption> options,
                                  std::span<const std::string_view> arguments,
                                  ParsedArguments& parsed, std::string& error);

// A number that must be read whole: no sign but '-', no trailing text.
template <typename Number>
[[nodiscard]] bool parseNumber(std::string_view text, Number& value) {
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

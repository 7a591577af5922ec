#pragma once

#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.h"

// The companion tools' command lines, read by glibc's getopt_long: options "--name value" or
// "--name=value" (or a unique abbreviation of the name), and short ones "-x value" or "-xvalue"
// where the table gives a letter, anywhere among the names; "--" ends the options, and "-" is a
// name (standard input or output). --help, -h and --version are known to every tool.
namespace startup {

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

// Why a command line was refused; the message is what the tools print after "error: ".
struct CommandLineError {
    enum class Kind {
        UnknownOption, // an option of two dashes that is not in the table
        UnknownLetter, // an option of one dash ("-x") that is not in the table
        Ambiguous,     // the beginning of two or more of the table's names
        MissingValue,  // an option that takes a value, last on the line
        NeedlessValue, // "--name=value" for an option that takes none
        EmptyValue,    // what an unset shell variable gives: never taken for "not given"
        EmptyName,     // an empty argument where a file's name goes
        Refused,       // a value, or options together, that the tool refuses
    };
    Kind kind;
    std::string message;
};

// Reads `arguments` (without the program's own name); the error says why an option or a name
// is refused. Reading stops at --help or --version.
tulma::Result<ParsedArguments, CommandLineError>
parseArguments(std::span<const KnownOption> options, std::span<const std::string_view> arguments);

// A number that must be read whole: no sign but '-', no trailing text.
template <typename Number>
[[nodiscard]] bool parseNumber(std::string_view text, Number& value) {
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace startup

#include "startup/command_line_options.h"

#include <getopt.h>

namespace startup {

namespace {

using Kind = CommandLineError::Kind;

// getopt_long reports an option by this value plus its place in the table.
constexpr int kFirstOptionValue = 1000;
constexpr int kHelp = 'h';
constexpr int kVersion = kFirstOptionValue - 1;

// What the user typed for a long option, without any "=value".
std::string_view typedName(std::string_view argument) {
    return argument.substr(0, argument.find('='));
}

// getopt_long says only that a long option was refused: it is ambiguous when it begins two or
// more names of the table.
CommandLineError unknownOrAmbiguous(std::span<const KnownOption> options,
                                    std::string_view argument) {
    std::string_view typed = typedName(argument);
    if (!typed.starts_with("--"))
        return {Kind::UnknownLetter, "unknown option " + std::string(typed)};
    std::string_view prefix = typed.substr(2);
    std::string candidates;
    int matches = 0;
    for (const KnownOption& option : options) {
        if (!option.name.starts_with(prefix)) continue;
        candidates += (matches++ == 0 ? "--" : ", --") + std::string(option.name);
    }
    if (matches > 1) {
        return {Kind::Ambiguous,
                "ambiguous option " + std::string(typed) + " (" + candidates + ")"};
    }
    return {Kind::UnknownOption, "unknown option " + std::string(typed)};
}

} // namespace

tulma::Result<ParsedArguments, CommandLineError>
parseArguments(std::span<const KnownOption> options, std::span<const std::string_view> arguments) {
    std::vector<KnownOption> known(options.begin(), options.end());
    known.push_back({"help", false});
    known.push_back({"version", false});

    std::vector<std::string> names;
    names.reserve(known.size());
    std::vector<option> table;
    // "-": every name comes back in its place (as the value of option 1), so that the names
    // before "--" are told from those after it, whatever POSIXLY_CORRECT says.
    std::string shortOptions = "-:h";
    for (std::size_t i = 0; i < known.size(); ++i) {
        names.emplace_back(known[i].name);
        int value = known[i].name == "help"      ? kHelp
                    : known[i].name == "version" ? kVersion
                                                 : kFirstOptionValue + static_cast<int>(i);
        table.push_back({names.back().c_str(),
                         known[i].takesValue ? required_argument : no_argument, nullptr, value});
        if (known[i].letter != 0)
            shortOptions += std::string(1, known[i].letter) + (known[i].takesValue ? ":" : "");
    }
    table.push_back({nullptr, 0, nullptr, 0});
    auto byLetter = [&](int letter) -> const KnownOption* {
        for (const KnownOption& option : known) {
            if (option.letter != 0 && option.letter == letter) return &option;
        }
        return nullptr;
    };

    // getopt_long wants writable C strings and reorders them; the program's name comes first.
    std::vector<std::string> copies{"tool"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    ParsedArguments parsed;
    opterr = 0; // the messages are made here, in the tools' own words
    optind = 0; // start afresh: another command line may have been read before
    for (;;) {
        int found = getopt_long(argc, argv.data(), shortOptions.c_str(), table.data(), nullptr);
        if (found == -1) break;
        if (found == 1) {
            parsed.names.emplace_back(optarg);
            continue;
        }
        if (found == kHelp || found == kVersion) {
            parsed.request = found == kHelp ? ToolRequest::Help : ToolRequest::Version;
            return parsed;
        }
        // The name behind a value that getopt_long reports ("--width", "-o"), or nothing for a
        // short option that is not in the table.
        auto longName = [&](int value) -> std::string {
            if (value == kHelp) return "--help";
            if (value == kVersion) return "--version";
            std::string name;
            if (value >= kFirstOptionValue) {
                name.append("--").append(
                    known[static_cast<std::size_t>(value - kFirstOptionValue)].name);
            } else if (const KnownOption* option = byLetter(value)) {
                name.append("-").push_back(option->letter);
            }
            return name;
        };
        if (found == ':') {
            return tulma::fail(
                CommandLineError{Kind::MissingValue, longName(optopt) + " needs a value"});
        }
        if (found == '?') {
            if (std::string name = longName(optopt); !name.empty()) {
                return tulma::fail(CommandLineError{Kind::NeedlessValue, name + " takes no value"});
            }
            if (optopt != 0) {
                return tulma::fail(CommandLineError{Kind::UnknownLetter,
                                                    "unknown option -" +
                                                        std::string(1, static_cast<char>(optopt))});
            }
            return tulma::fail(
                unknownOrAmbiguous(known, argv[static_cast<std::size_t>(optind - 1)]));
        }
        const KnownOption& given = found < kFirstOptionValue
                                       ? *byLetter(found)
                                       : known[static_cast<std::size_t>(found - kFirstOptionValue)];
        if (given.takesValue && (optarg == nullptr || *optarg == '\0')) {
            // What an unset shell variable gives: never taken for "not given".
            return tulma::fail(
                CommandLineError{Kind::EmptyValue, longName(found) + " is given an empty value"});
        }
        parsed.options.push_back({given.name, given.takesValue ? optarg : ""});
    }
    parsed.namesBeforeEnd = parsed.names.size();
    for (int i = optind; i < argc; ++i)
        parsed.names.emplace_back(argv[static_cast<std::size_t>(i)]);
    for (const std::string& name : parsed.names) {
        if (name.empty()) {
            return tulma::fail(
                CommandLineError{Kind::EmptyName, "an empty argument names no file"});
        }
    }
    return parsed;
}

} // namespace startup

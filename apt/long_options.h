#pragma once

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The companion tools' command lines: options "--name value" or "--name=value", numbers that
// must be read whole.

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

struct LongOption {
    std::string_view name;  // "--width"
    std::string_view value; // what followed '=', if anything did
    bool hasValue = false;
};

inline LongOption splitLongOption(std::string_view argument) {
    LongOption option{argument, {}, false};
    if (auto equals = argument.find('='); equals != std::string_view::npos) {
        option = {argument.substr(0, equals), argument.substr(equals + 1), true};
    }
    return option;
}

// An option that needs a value takes the next argument when no '=' gave one. False, with the
// error, when the command line ends first.
inline bool takeOptionValue(LongOption& option, std::span<const std::string_view> arguments,
                            std::size_t& index, std::string& error) {
    if (option.hasValue) return true;
    if (index + 1 >= arguments.size()) {
        error = std::string(option.name) + " needs a value";
        return false;
    }
    option.value = arguments[++index];
    option.hasValue = true;
    return true;
}

// What every companion tool does before its work. With no arguments it prints the usage on
// standard error (status 1), with --help or -h on standard output (status 0); a command line
// that `read` refuses gives "NAME: error: WHY" and the usage on standard error (status 1).
// Returns the status to end with, or nothing when the tool may go on.
template <typename Settings, typename Reader>
std::optional<int> startTool(const char* name, std::span<const std::string_view> arguments,
                             const std::string& usage, Settings& settings, Reader read) {
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::fputs(usage.c_str(), arguments.empty() ? stderr : stdout);
        return arguments.empty() ? 1 : 0;
    }
    std::string error;
    if (!read(settings, arguments, error)) {
        std::fprintf(stderr, "%s: error: %s\n%s", name, error.c_str(), usage.c_str());
        return 1;
    }
    return std::nullopt;
}

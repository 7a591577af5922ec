#pragma once

#include <charconv>
#include <cstddef>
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

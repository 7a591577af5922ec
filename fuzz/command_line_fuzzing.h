#pragma once

// What the command-line fuzz targets share: the input split into arguments at each NUL byte,
// and one tool's reader held to its rules over them.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "startup/command_line_options.h"

namespace command_line_fuzzing {

// The arguments in `text`, parted at each NUL byte (empty ones among them).
inline std::vector<std::string_view> argumentsOf(std::string_view text) {
    std::vector<std::string_view> arguments;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == '\0') {
            if (at > start || at < text.size()) arguments.push_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    return arguments;
}

inline void require(bool holds, const char* tool, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "%s command line fuzz: %s\n", tool, what.c_str());
    std::abort();
}

// The reader either tells what was asked or refuses with a reason of one line (but for the
// line ends of an argument it quotes), and reads the same command line the same way twice.
template <typename Settings, typename Reader>
void holdToItsRules(const char* tool, std::span<const std::string_view> arguments, Reader reader) {
    Settings first, second;
    std::string error, errorAgain;
    auto readInto = [&](Settings& settings,
                        std::string& reason) -> std::optional<startup::ToolRequest> {
        if constexpr (std::is_invocable_v<Reader, Settings&, std::span<const std::string_view>>) {
            auto read = reader(settings, arguments);
            if (read) return *read;
            reason = read.error().message;
            return std::nullopt;
        } else {
            return reader(settings, arguments, reason);
        }
    };
    std::optional<startup::ToolRequest> request = readInto(first, error);
    std::optional<startup::ToolRequest> again = readInto(second, errorAgain);
    require(request.has_value() || !error.empty(), tool, "a command line refused without a reason");
    // A line end in the reason comes from an argument that is quoted in it, if anything.
    std::ptrdiff_t givenLineEnds = 0;
    for (std::string_view argument : arguments)
        givenLineEnds += std::count(argument.begin(), argument.end(), '\n');
    require(std::count(error.begin(), error.end(), '\n') <= givenLineEnds, tool,
            "a reason of more than one line: " + error);
    require(request == again && error == errorAgain, tool,
            "the same command line read two ways: " + error);
}

} // namespace command_line_fuzzing

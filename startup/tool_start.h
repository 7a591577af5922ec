#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "startup/command_line_options.h"

namespace startup {

// What every companion tool does around its work.
struct ToolText {
    const char* name;  // "tulma-png": the first word of every message
    std::string usage; // what --help prints, before the lines of --help and --version
};

// The lines of --help and --version, which every tool's usage ends with.
inline constexpr const char* kCommonOptionsHelp =
    "  --help             print this text and end\n"
    "  --version          print the version and end\n";

// Runs the tool's `body` in a process made safe for it and returns the exit status:
// - standard input, output and error that are not open are opened on /dev/null first, so that
//   no file the tool opens can take their place and receive its messages (a product that would
//   go to such a standard output is refused: standardStreamWasClosed);
// - a file-size limit makes a write fail (and be reported) instead of killing the process;
// - an exception that leaves `body` (memory that ran out, above all) becomes one message and
//   status 1;
// - text printed on standard output that could not be written makes the status 1 as well.
int runCompanionTool(const char* name, const std::function<int()>& body);

// Reads the command line with `read`, which fills the settings and tells what was asked: it
// returns a Result<ToolRequest, CommandLineError>, or (the older form) an optional request with
// the reason in a string it is given.
// --help prints the usage on standard output (status 0), --version the version (status 0); a
// command line that `read` refuses gives "NAME: error: WHY" and a pointer to --help on
// standard error (status 1). Returns the status to end with, or nothing when the tool may go on.
template <typename Settings, typename Reader>
[[nodiscard]] std::optional<int> startTool(const ToolText& tool,
                                           std::span<const std::string_view> arguments,
                                           Settings& settings, Reader read);

// "tulma-png (TULMA) 1.1" and the lines that follow it in --version.
std::string versionText(const char* name);

// One error line on standard error: "NAME: error: MESSAGE". Returns 1, the status to end with.
int reportFailure(const char* name, const std::string& message);

template <typename Settings, typename Reader>
std::optional<int> startTool(const ToolText& tool, std::span<const std::string_view> arguments,
                             Settings& settings, Reader read) {
    std::string error;
    std::optional<ToolRequest> request;
    if constexpr (std::is_invocable_v<Reader, Settings&, std::span<const std::string_view>>) {
        auto outcome = read(settings, arguments);
        if (outcome)
            request = *outcome;
        else
            error = outcome.error().message;
    } else {
        request = read(settings, arguments, error);
    }
    if (!request) {
        reportFailure(tool.name, error);
        std::fprintf(stderr, "Try '%s --help' for more information.\n", tool.name);
        return 1;
    }
    if (*request == ToolRequest::Help) {
        std::fputs(tool.usage.c_str(), stdout);
        std::fputs(kCommonOptionsHelp, stdout);
        return 0;
    }
    if (*request == ToolRequest::Version) {
        std::fputs(versionText(tool.name).c_str(), stdout);
        return 0;
    }
    return std::nullopt;
}

} // namespace startup

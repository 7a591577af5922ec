#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a run of a built program left: its standard output and error, and how it ended.
struct ToolRun {
    std::string output;
    std::string errors;
    int exitStatus = -1; // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    bool timedOut = false;
    // The largest resident set of the child, which starts as a copy of the calling process: a
    // measure of the program's memory only when the caller holds little.
    long peakMemoryKiB = 0;
};

// How a program is started, beyond its arguments and folder.
struct ToolStart {
    std::string input; // fed to standard input through a pipe, which is then closed
    // Long enough for a sanitized build on a machine busy four times over; a program that hangs
    // is still killed, well inside the test's own ctest timeout.
    int timeoutSeconds = 300;
    std::vector<int> closedStreams;           // standard descriptors (0, 1, 2) it starts without
    std::optional<std::size_t> fileSizeLimit; // bytes a file may reach (ulimit -f)
    // Standard output is read this far and then closed, as `| head -c N` does it.
    std::optional<std::size_t> outputLimit;
};

// Runs `program` with `arguments` in `folder`. A run that takes longer than the timeout is
// killed. SIGPIPE has its default action in the program, as a shell leaves it. A start that the
// system refuses for a moment (EAGAIN or ENOMEM from fork, ETXTBSY from exec) is tried again
// after a pause, said on standard error; a program that cannot be run at all ends with exit
// status 127 and the reason in `errors`, as a shell tells it.
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& folder, const ToolStart& start);

// The same with `input` on standard input.
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& folder, const std::string& input = {},
                int timeoutSeconds = 300);

// The built tulma binary.
std::filesystem::path tulmaBinary();

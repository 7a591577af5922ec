#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What a run of a built program left: its standard output and error, and how it ended.
struct ToolRun {
    std::string output;
    std::string errors;
    int exitStatus = -1; // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    bool timedOut = false;
};

// Runs `program` with `arguments` in `folder`, its standard input fed from a pipe with
// `input` and then closed. A run that takes longer than `timeoutSeconds` is killed.
ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& folder, const std::string& input = {},
                int timeoutSeconds = 60);

// The built tulma binary.
std::filesystem::path tulmaBinary();

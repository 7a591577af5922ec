#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/recordings.h"
#include "tests/support/tulma_run.h"

// What every run must show, whatever it was fed: it ended by itself (no signal, no hang), with
// status 0 or 1, printed nothing on standard error (a sanitizer report lands there), and its
// last line is its closing line or one of its messages.
inline void expectCleanEnd(const ToolRun& run) {
    EXPECT_FALSE(run.timedOut) << "the run hung";
    EXPECT_EQ(run.signal, 0) << "the run was ended by a signal";
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << "status " << run.exitStatus;
    EXPECT_EQ(run.errors, "");
    const bool closed = run.output.find("\n\nDONE!!!  Demodulated ") != std::string::npos &&
                        run.output.ends_with(" blocks\n");
    const bool refused =
        run.output.starts_with("*** ERROR: ") ||
        run.output.find("\n*** ERROR: Invalid command line option: ") != std::string::npos;
    EXPECT_TRUE(closed || refused) << run.output;
}

// The progress lines of a run, each without its "\r".
inline std::vector<std::string> progressLines(const std::string& output) {
    std::vector<std::string> lines;
    const std::string start = "  demodulated ";
    for (std::size_t at = output.find(start); at != std::string::npos;
         at = output.find(start, at + 1)) {
        std::size_t end = output.find('\r', at);
        if (end == std::string::npos) break;
        lines.push_back(output.substr(at, end - at));
    }
    return lines;
}

// What a run with an output name prints and writes for `recording`, named `input`, in a folder
// of its own: the reference that in-place runs and runs in other surroundings are held to.
struct NormalRun {
    ToolRun run;
    recordings::Bytes image;
};

inline NormalRun normalRun(const std::string& input, const recordings::Bytes& recording,
                           const std::vector<std::string>& options = {},
                           const std::string& keys = {}) {
    TempFolder folder;
    folder.write(input, recording);
    std::vector<std::string> arguments = {input, "image.img"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    NormalRun normal{runTulmaIn(folder, arguments, keys), {}};
    EXPECT_EQ(normal.run.exitStatus, 0) << normal.run.output;
    if (folder.exists("image.img")) normal.image = folder.read("image.img");
    return normal;
}

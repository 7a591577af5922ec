// tulma-decode: APT recordings of any format to straight pictures, through tulma's own engine.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "apt/processors.h"
#include "apt/tool_start.h"
#include "decode/decode_command_line.h"
#include "decode/job_plan.h"
#include "decode/parallel_decode.h"
#include "decode/progress_display.h"

namespace {

constexpr const char* kTool = "tulma-decode";

int runDecode(std::span<const std::string_view> arguments) {
    DecodeSettings settings;
    if (auto status = startTool({kTool, decodeUsage()}, arguments, settings, readDecodeCommandLine)) return *status;
    auto planned = planJobs(settings);
    if (!planned) return reportFailure(kTool, planned.error().message);
    const std::vector<RecordingJob>& jobs = *planned;

    const unsigned processors = processorsAvailable();
    const unsigned parallel = settings.jobs > 0 ? settings.jobs : processors;
    // The processors that the recordings decoded at once leave over compress their pictures.
    settings.pngThreads = std::max(1u, processors / static_cast<unsigned>(std::clamp<std::size_t>(parallel, 1, std::max<std::size_t>(1, jobs.size()))));
    ProgressDisplay display(stderr, isatty(STDERR_FILENO) == 1, settings.quiet, jobs.size());
    std::size_t failed = 0;
    bool firstReport = true;
    decodeAll(
        jobs, settings, parallel,
        [&](const RecordingJob& job, const DecodeOutcome& outcome, const RunProgress& progress) {
            display.clear();
            if (!outcome.succeeded) {
                ++failed;
                reportFailure(kTool, outcome.error);
                return;
            }
            if (!settings.quiet) {
                std::printf("%s%s", firstReport ? "" : "\n", outcome.report.c_str());
                std::fflush(stdout);
                firstReport = false;
            }
            display.finished(progress, recordingName(job.recording), outcome.summary);
        },
        [&](const RunProgress& progress) { display.show(progress); });
    display.end();
    if (failed > 0 && jobs.size() > 1) {
        std::fprintf(stderr, "%s: %zu of %zu recordings failed\n", kTool, failed, jobs.size());
    }
    return failed > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    return runCompanionTool(kTool, [&] { return runDecode(arguments); });
}

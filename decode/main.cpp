// tulma-decode: APT recordings of any format to straight pictures, through tulma's own engine.
#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apt/tool_start.h"
#include "decode/decode_command_line.h"
#include "decode/job_plan.h"
#include "decode/parallel_decode.h"
#include "decode/progress_display.h"

namespace {

constexpr const char* kTool = "tulma-decode";

// The processors this process may run on, within what taskset or a container allows it.
unsigned processorsAvailable() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

int runDecode(std::span<const std::string_view> arguments) {
    DecodeSettings settings;
    if (auto status = startTool({kTool, decodeUsage()}, arguments, settings, readDecodeCommandLine)) return *status;
    std::string error;
    std::vector<RecordingJob> jobs;
    if (!planJobs(settings, jobs, error)) return reportFailure(kTool, error);

    const unsigned parallel = settings.jobs > 0 ? settings.jobs : processorsAvailable();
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
    display.clear();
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

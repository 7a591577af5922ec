#include "decode/job_plan.h"

#include "maps/map_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool folderCanBeWritten(const std::string& folder, std::string& error) {
    struct stat status {};
    int reason = 0;
    if (stat(folder.c_str(), &status) != 0) {
        reason = errno;
    } else if (!S_ISDIR(status.st_mode)) {
        reason = ENOTDIR;
    } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = errno;
    }
    if (reason == 0) return true;
    error = "cannot write into the output folder " + folder + ": " + std::strerror(reason) +
            (reason == ENOENT ? " (make it first, or name another)" : "");
    return false;
}

// Two names of one file that is not made yet have the same absolute, normal form.
std::string sameFileKey(const std::string& name) {
    std::error_code ignored;
    return fs::absolute(name, ignored).lexically_normal().string();
}

std::string withExtension(const fs::path& name, const char* extension) {
    fs::path changed = name;
    return changed.replace_extension(extension).string();
}

} // namespace

bool planJobs(const DecodeSettings& settings, std::vector<RecordingJob>& jobs, std::string& error) {
    if (!settings.outputFolder.empty() && !folderCanBeWritten(settings.outputFolder, error)) return false;
    jobs.clear();
    // Every file named so far: a recording, or an output and the recording it is for.
    struct Named {
        bool isRecording;
        std::string recording;
    };
    std::map<std::string, Named> named;
    for (const std::string& recording : settings.recordings) {
        if (recording != "-") named.emplace(sameFileKey(recording), Named{true, recording});
    }
    for (const std::string& recording : settings.recordings) {
        RecordingJob job;
        job.recording = recording;
        if (!settings.compose.empty()) {
            // Every pass goes onto the composite: none has a picture of its own.
        } else if (!settings.output.empty()) {
            job.picture = settings.output;
        } else if (!settings.outputFolder.empty()) {
            job.picture = withExtension(fs::path(settings.outputFolder) / fs::path(recording).filename(), ".png");
        } else {
            job.picture = withExtension(recording, ".png");
        }
        if (settings.raw) job.stream = withExtension(job.picture, ".img");
        if (settings.map && !job.picture.empty() && job.picture != "-" && !maps::isGeoTiffName(job.picture))
            job.world = withExtension(job.picture, ".pgw");
        job.temperatures = settings.temperatureCsv;
        for (const std::string* output : {&job.picture, &job.stream, &job.temperatures, &job.world}) {
            if (output->empty() || *output == "-") continue;
            auto [place, fresh] = named.emplace(sameFileKey(*output), Named{false, recording});
            if (fresh) continue;
            if (place->second.isRecording) {
                error = "the output " + *output + " of " + recording + " would replace the recording " +
                        place->second.recording + ": name another output";
            } else {
                error = place->second.recording + " and " + recording + " would both give " + *output +
                        ": decode them one at a time with -o, or give one another name";
            }
            return false;
        }
        jobs.push_back(std::move(job));
    }
    return true;
}

#include "decode/up_to_date.h"

#include <sys/stat.h>

namespace decode {

namespace {

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::optional<timespec> changeTime(const std::string& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status.st_mtim;
}

} // namespace

bool isUpToDate(const RecordingJob& job, const timespec& toolTime) {
    if (job.recording == "-") return false;
    const std::optional<timespec> recording = changeTime(job.recording);
    if (!recording) return false;
    for (const std::string* output : {&job.picture, &job.stream, &job.temperatures, &job.world}) {
        if (output->empty()) continue;
        if (*output == "-") return false;
        const std::optional<timespec> written = changeTime(*output);
        if (!written || !later(*written, *recording) || !later(*written, toolTime)) return false;
    }
    return true;
}

std::optional<timespec> toolChangeTime() { return changeTime("/proc/self/exe"); }

} // namespace decode

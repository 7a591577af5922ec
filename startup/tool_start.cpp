#include "startup/tool_start.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace startup {

namespace {

void openMissingStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, as the ones below it are open. Close-on-exec
        // marks it: no descriptor that the process was started with can carry that mark.
        if (open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC) != fd) return;
    }
}

} // namespace

int reportFailure(const char* name, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", name, message.c_str());
    return 1;
}

std::string versionText(const char* name) {
    return std::string(name) +
           " (TULMA) " TULMA_VERSION "\n"
           "Free to use, copy and change; it comes with no warranty of any kind.\n";
}

int runCompanionTool(const char* name, const std::function<int()>& body) {
    openMissingStandardDescriptors();
    std::signal(SIGXFSZ, SIG_IGN);
    int status = 1;
    try {
        status = body();
    } catch (const std::bad_alloc&) {
        return reportFailure(name, "not enough memory for this work");
    } catch (const std::exception& failure) {
        return reportFailure(name, failure.what());
    }
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == 0) {
        return reportFailure(name, std::string("cannot write to standard output: ") +
                                       (errno != 0 ? std::strerror(errno) : "write failed"));
    }
    return status;
}

} // namespace startup

#include "tests/support/tool_runner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

constexpr int kStartAttempts = 10; // pauses of 0.1 s doubling to 2 s: some 12 s in all

// The errors of a start that pass when the machine is less busy.
bool passing(int error) { return error == EAGAIN || error == ENOMEM || error == ETXTBSY; }

// A child started, or the step that failed and why.
struct Started {
    pid_t pid = -1;
    const char* step = "";
    int error = 0;
};

void closeAll(std::initializer_list<int> fds) {
    for (int fd : fds) {
        if (fd >= 0) close(fd);
    }
}

// One attempt to start the program with its three pipes (what fits of the input is written
// first). The child tells a failed exec by its errno on a pipe that the exec closes.
Started startOnce(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& folder, const ToolStart& start, int toChild[2],
                  int fromChild[2], int errChild[2], std::size_t& fed) {
    Started started;
    int told[2] = {-1, -1};
    toChild[0] = toChild[1] = fromChild[0] = fromChild[1] = errChild[0] = errChild[1] = -1;
    auto failed = [&](const char* step) {
        started.step = step;
        started.error = errno;
        closeAll({toChild[0], toChild[1], fromChild[0], fromChild[1], errChild[0], errChild[1],
                  told[0], told[1]});
        return started;
    };
    if (pipe(toChild) != 0 || pipe(fromChild) != 0 || pipe(errChild) != 0) return failed("pipe");
    if (pipe2(told, O_CLOEXEC) != 0) return failed("pipe");
    // What fits in the pipe is in it before the program starts: a key it polls for is there from
    // the first poll, however late this process gets to run again.
    setNonBlocking(toChild[1]);
    fed = 0;
    const std::string& input = start.input;
    if (!input.empty()) {
        ssize_t n = write(toChild[1], input.data(), input.size());
        if (n > 0) fed = static_cast<std::size_t>(n);
    }
    // Everything the child needs is made before the fork: it only calls what is safe there.
    std::string programName = program.string();
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    argv.push_back(programName.data());
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return failed("fork");
    if (pid == 0) {
        auto fail = [&](int status) {
            int error = errno;
            ssize_t ignored = write(told[1], &error, sizeof error);
            (void)ignored;
            _exit(status);
        };
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(errChild[1], 2);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], errChild[0], errChild[1],
                       told[0]}) {
            close(fd);
        }
        for (int fd : start.closedStreams) close(fd);
        if (start.fileSizeLimit) {
            rlimit limit{static_cast<rlim_t>(*start.fileSizeLimit),
                         static_cast<rlim_t>(*start.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        if (chdir(folder.c_str()) != 0) _exit(126);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        execv(programName.c_str(), argv.data());
        fail(127);
    }
    close(told[1]);
    told[1] = -1;
    int error = 0;
    ssize_t n;
    while ((n = read(told[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    close(told[0]);
    told[0] = -1;
    if (n == static_cast<ssize_t>(sizeof error)) {
        // The exec failed: the child is gone without running anything.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
        errno = error;
        return failed("exec");
    }
    started.pid = pid;
    return started;
}

} // namespace

std::filesystem::path tulmaBinary() { return TULMA_BINARY; }

ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& folder, const std::string& input, int timeoutSeconds) {
    ToolStart start;
    start.input = input;
    start.timeoutSeconds = timeoutSeconds;
    return runTool(program, arguments, folder, start);
}

ToolRun runTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& folder, const ToolStart& start) {
    const std::string& input = start.input;
    int toChild[2], fromChild[2], errChild[2];
    std::size_t fed = 0;
    pid_t pid = -1;
    // A busy machine may refuse a new process for a moment (EAGAIN, ENOMEM), or the program's
    // file may still be held open for writing by a build that has just linked it (ETXTBSY):
    // the start is tried again after a pause, and the test's log says so.
    for (int attempt = 1;; ++attempt) {
        Started started =
            startOnce(program, arguments, folder, start, toChild, fromChild, errChild, fed);
        if (started.pid > 0) {
            pid = started.pid;
            break;
        }
        if (!passing(started.error) || attempt == kStartAttempts) {
            if (std::strcmp(started.step, "exec") == 0) {
                // As a shell tells it: the program is not there, or cannot be run.
                ToolRun missing;
                missing.exitStatus = 127;
                missing.errors =
                    "could not start " + program.string() + ": " + std::strerror(started.error);
                return missing;
            }
            throw std::runtime_error("could not start " + program.string() + " (" + started.step +
                                     "): " + std::strerror(started.error));
        }
        std::fprintf(stderr, "[ retried  ] could not start %s (%s: %s), attempt %d of %d\n",
                     program.string().c_str(), started.step, std::strerror(started.error), attempt,
                     kStartAttempts);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(2000, 50 << attempt)));
    }
    close(toChild[0]);
    close(fromChild[1]);
    close(errChild[1]);
    setNonBlocking(fromChild[0]);
    setNonBlocking(errChild[0]);

    // Feed the input and gather both outputs at the same time, so no pipe fills up.
    ToolRun run;
    int inFd = toChild[1];
    if (fed == input.size()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = fromChild[0], errFd = errChild[0];
    if (start.outputLimit ==
        std::size_t{0}) { // nothing is read: every write the program makes fails
        close(outFd);
        outFd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(start.timeoutSeconds);
    sighandler_t previous = signal(SIGPIPE, SIG_IGN);
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int count = 0;
        if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0 &&
            errno != EINTR)
            break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                ssize_t n = write(inFd, input.data() + fed, input.size() - fed);
                if (n > 0) fed += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN) fed = input.size();
                if (fed == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[i].fd == outFd ? run.output : run.errors)
                    .append(buffer, static_cast<std::size_t>(n));
            }
            const bool enough =
                fds[i].fd == outFd && start.outputLimit && run.output.size() >= *start.outputLimit;
            if (enough) run.output.resize(*start.outputLimit);
            if (enough || (n <= 0 && (n == 0 || errno != EAGAIN))) {
                close(fds[i].fd);
                (fds[i].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    signal(SIGPIPE, previous);
    for (int fd : {inFd, outFd, errFd}) {
        if (fd >= 0) close(fd);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    run.peakMemoryKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

#include "tests/support/tool_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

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
    if (pipe(toChild) != 0 || pipe(fromChild) != 0 || pipe(errChild) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // What fits in the pipe is in it before the program starts: a key it polls for is there from
    // the first poll, however late this process gets to run again.
    setNonBlocking(toChild[1]);
    std::size_t fed = 0;
    if (!input.empty()) {
        ssize_t n = write(toChild[1], input.data(), input.size());
        if (n > 0) fed = static_cast<std::size_t>(n);
    }
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(errChild[1], 2);
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], errChild[0], errChild[1]}) close(fd);
        for (int fd : start.closedStreams) close(fd);
        if (start.fileSizeLimit) {
            rlimit limit{static_cast<rlim_t>(*start.fileSizeLimit), static_cast<rlim_t>(*start.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        std::string programName = program.string();
        argv.push_back(programName.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        execv(programName.c_str(), argv.data());
        _exit(127);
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
    if (start.outputLimit == std::size_t{0}) { // nothing is read: every write the program makes fails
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
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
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
                (fds[i].fd == outFd ? run.output : run.errors).append(buffer, static_cast<std::size_t>(n));
            }
            const bool enough = fds[i].fd == outFd && start.outputLimit && run.output.size() >= *start.outputLimit;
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
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peakMemoryKiB = usage.ru_maxrss;
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

#include "tests/faults/pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

termios startingTerminalSettings() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios settings{};
    tcgetattr(slave, &settings);
    close(master);
    close(slave);
    settings.c_cc[VMIN] = 5;
    settings.c_cc[VTIME] = 7;
    settings.c_cc[VERASE] = 0x08;
    return settings;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

PtySession::PtySession(const std::filesystem::path& program,
                       const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder, const termios& settings) {
    termios wanted = settings;
    winsize size{24, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, &wanted, &size) != 0)
        throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);

    std::vector<std::string> copies = arguments;
    std::string programName = program.string();
    std::vector<char*> argv{programName.data()};
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A session of its own with the terminal as its controlling terminal, as a login shell
        // would give it, and the signals as a shell leaves them.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
        for (int signal : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP})
            std::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execv(programName.c_str(), argv.data());
        _exit(127);
    }
}

PtySession::~PtySession() {
    if (pid_ > 0 && exitStatus_ < 0 && endSignal_ == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

void PtySession::drain(int timeoutMs) {
    if (master_ < 0) {
        poll(nullptr, 0, timeoutMs);
        return;
    }
    pollfd poller{master_, POLLIN, 0};
    if (poll(&poller, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) printed_.append(buffer, static_cast<std::size_t>(n));
}

bool PtySession::readUntil(const std::string& text, int timeoutSeconds) {
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (printed_.find(text) == std::string::npos) {
        int left = millisecondsLeft(deadline);
        if (left == 0) return false;
        drain(std::min(left, 100));
    }
    return true;
}

void PtySession::type(const std::string& keys) {
    std::size_t done = 0;
    while (done < keys.size()) {
        ssize_t n = write(master_, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("could not type at the terminal");
        done += static_cast<std::size_t>(n);
    }
}

void PtySession::sendSignal(int signal) { kill(pid_, signal); }

void PtySession::hangUp() {
    close(master_);
    master_ = -1;
}

bool PtySession::waitForEnd(int timeoutSeconds) {
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            if (WIFEXITED(status)) exitStatus_ = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) endSignal_ = WTERMSIG(status);
            drain(0);
            for (std::size_t before = 0; before != printed_.size();) {
                before = printed_.size();
                drain(0);
            }
            return true;
        }
        int left = millisecondsLeft(deadline);
        if (left == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            endSignal_ = SIGKILL;
            return false;
        }
        drain(std::min(left, 20));
    }
}

termios PtySession::settings() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

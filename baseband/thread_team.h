#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace baseband {

// A fixed set of threads that run one job at a time, each on its own share: run() hands the
// job to every member (the caller's thread is member 0) and returns when all have finished.
class ThreadTeam {
public:
    using Job = std::function<void(unsigned member, unsigned members)>;

    explicit ThreadTeam(unsigned members);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    unsigned members() const { return static_cast<unsigned>(threads_.size()) + 1; }
    void run(const Job& job);

private:
    void serve(unsigned member);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable started_, finished_;
    const Job* job_ = nullptr;
    unsigned long round_ = 0;
    unsigned busy_ = 0;
    bool stopping_ = false;
};

// The share [begin, end) of `count` things that member `member` of `members` takes.
struct Share {
    std::size_t begin, end;
};
Share shareOf(std::size_t count, unsigned member, unsigned members);

} // namespace baseband

/*
 * Runs one job at a time on threads that sleep between jobs. The job pointer, the round number,
 * the busy count and the stop flag are shared under one mutex; run() sets up a round and wakes the
 * threads, and serve() counts itself out of it.
 */
#include "baseband/thread_team.h"

namespace baseband {

ThreadTeam::ThreadTeam(unsigned members) {
    for (unsigned member = 1; member < members; ++member)
        threads_.emplace_back([this, member] { serve(member); });
}

ThreadTeam::~ThreadTeam() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ThreadTeam::run(const Job& job) {
    if (threads_.empty()) {
        job(0, 1);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        busy_ = static_cast<unsigned>(threads_.size());
        ++round_;
    }
    started_.notify_all();
    job(0, members());
    std::unique_lock lock(mutex_);
    // The threads hold only a pointer to the caller's job, so run() may not return before the last
    // is done.
    finished_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
}

void ThreadTeam::serve(unsigned member) {
    unsigned long seen = 0;
    for (;;) {
        const Job* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            // Comparing rounds keeps a quick member from running the same job twice.
            started_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            job = job_;
        }
        (*job)(member, members());
        std::lock_guard lock(mutex_);
        if (--busy_ == 0) finished_.notify_one();
    }
}

// Neighbours share a boundary, so nothing is skipped or doubled: 10 things among 3 members give
// [0, 3), [3, 6) and [6, 10).
Share shareOf(std::size_t count, unsigned member, unsigned members) {
    return {count * member / members, count * (member + 1) / members};
}

} // namespace baseband

/*
 * Shares numbered parts of a job between the calling thread and helper threads that sleep between
 * jobs. run() sets up a round under the mutex and wakes the helpers, and takeParts() lets each
 * thread claim the next part while the lock is held and work on it while it is not. One condition
 * variable announces both a new round and the end of one. The round's state exists once, so one
 * run() must return before another begins.
 */
#include "lines/side_by_side.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace lines {

SideBySide::SideBySide(unsigned threads) : threads_(std::max(1u, threads)) {}

SideBySide::~SideBySide() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void SideBySide::run(std::size_t parts, const std::function<void(std::size_t)>& work) {
    if (!started_ && parts > 1) {
        started_ = true;
        helpers_.reserve(threads_ - 1);
        // Counting starts at 1 because the asking thread takes parts too: 4 threads need 3
        // helpers.
        for (unsigned k = 1; k < threads_; ++k) {
            try {
                helpers_.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                break; // the parts go to the threads there are
            }
        }
    }
    std::unique_lock lock(mutex_);
    work_ = &work;
    parts_ = parts;
    next_ = 0;
    ended_ = 0;
    thrown_ = nullptr;
    // A helper compares this count with the last one it saw, so it joins each round at most once.
    ++round_;
    lock.unlock();
    changed_.notify_all();
    lock.lock();
    takeParts(lock);
    changed_.wait(lock, [this] { return ended_ == parts_; });
    // A helper waking after this finds next_ equal to parts_ and so never reads the null pointer.
    work_ = nullptr;
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void SideBySide::runOver(std::size_t count,
                         const std::function<void(std::size_t, std::size_t)>& work) {
    const std::size_t parts = std::min<std::size_t>(threads_, count);
    if (parts <= 1) return work(0, count);
    // The cuts meet without gap or overlap: 10 items in 4 parts give [0, 2), [2, 5), [5, 7) and
    // [7, 10).
    run(parts, [&](std::size_t part) { work(count * part / parts, count * (part + 1) / parts); });
}

// Parts of the present round, one after another, until none is left; called with the lock held.
void SideBySide::takeParts(std::unique_lock<std::mutex>& lock) {
    while (next_ < parts_) {
        const std::size_t part = next_++;
        const std::function<void(std::size_t)>& work = *work_;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            work(part);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        if (thrown && !thrown_) thrown_ = thrown;
        // The last part to end wakes run(), which may be waiting while a helper finishes.
        if (++ended_ == parts_) changed_.notify_all();
    }
}

void SideBySide::help() {
    unsigned long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || round_ != seen; });
        if (closing_) return;
        seen = round_;
        takeParts(lock);
    }
}

} // namespace lines

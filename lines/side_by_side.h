#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lines {

// A few threads that take the parts of one piece of work at a time beside the thread that asks:
// `run(parts, work)` calls work(part) once for each part of [0, parts) and returns when all have
// ended. Which thread takes a part is left to chance, so a part writes only its own results,
// and the results are the same with any number of threads. The helpers start at the first
// run; where the system gives fewer threads than asked, or none, the parts are done by those
// there are, the asking thread among them. What a part throws is thrown by run, after all the
// parts have ended.
class SideBySide {
public:
    explicit SideBySide(unsigned threads);
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // The threads asked for, the asking one among them (at least 1).
    unsigned threads() const { return threads_; }

    void run(std::size_t parts, const std::function<void(std::size_t)>& work);
    // work(begin, end) over [0, count) cut into as many runs of neighbours as there are threads
    // (fewer for a short count), each one part.
    void runOver(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);

private:
    void help();
    void takeParts(std::unique_lock<std::mutex>& lock);

    unsigned threads_;
    bool started_ = false;
    std::vector<std::thread> helpers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void(std::size_t)>* work_ = nullptr;
    std::size_t parts_ = 0, next_ = 0, ended_ = 0;
    unsigned long round_ = 0;
    bool closing_ = false;
    std::exception_ptr thrown_;
};

} // namespace lines

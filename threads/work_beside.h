#pragma once

#include <future>
#include <system_error>
#include <type_traits>

namespace threads {

// `work` started in a thread of its own, or, where the system gives no more threads, left to be
// done in the caller's when its result is asked for: the result is the same either way, and
// work whose result is never asked for is then not done.
template <class Work>
std::future<std::invoke_result_t<Work>> startBeside(Work work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

} // namespace threads

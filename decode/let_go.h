#pragma once

#include <memory>
#include <system_error>
#include <thread>

namespace decode {

// What is no longer needed, destroyed in a thread of its own while the caller goes on (a
// recording's held signal, a 15-minute pass in memory, takes milliseconds to give back); where
// the system gives no thread, at once. Gone when this is.
template <typename T>
class LetGo {
public:
    explicit LetGo(std::unique_ptr<T> owned) : owned_(std::move(owned)) {
        try {
            thread_ = std::thread([this] { owned_.reset(); });
        } catch (const std::system_error&) {
            owned_.reset();
        }
    }
    ~LetGo() {
        if (thread_.joinable()) thread_.join();
    }
    LetGo(const LetGo&) = delete;
    LetGo& operator=(const LetGo&) = delete;

private:
    std::unique_ptr<T> owned_;
    std::thread thread_;
};

} // namespace decode

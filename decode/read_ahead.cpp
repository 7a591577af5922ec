#include "decode/read_ahead.h"

#include <algorithm>
#include <cstring>

ReadAhead::ReadAhead(ByteSource& source) : source_(source), reader_(&ReadAhead::readAhead, this) {}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(turn_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void ReadAhead::readAhead() {
    for (;;) {
        std::vector<uint8_t> chunk(kChunkBytes);
        ByteStream::ReadResult read;
        std::exception_ptr thrown;
        try {
            read = source_.readSome(chunk.data(), chunk.size());
        } catch (...) {
            thrown = std::current_exception();
        }
        chunk.resize(read.count);
        std::unique_lock<std::mutex> lock(turn_);
        changed_.wait(lock, [&] { return stopping_ || ready_.size() < kChunksAhead; });
        if (stopping_) return;
        if (!chunk.empty()) ready_.push_back(std::move(chunk));
        // Fewer bytes than asked for: the end, or a failure.
        const bool last = thrown || read.failed || read.count < kChunkBytes;
        if (last) {
            ended_ = true;
            failed_ = read.failed;
            thrown_ = thrown;
        }
        lock.unlock();
        changed_.notify_all();
        if (last) return;
    }
}

ByteStream::ReadResult ReadAhead::readSome(uint8_t* into, std::size_t size) {
    ByteStream::ReadResult result;
    while (result.count < size) {
        if (currentAt_ == current_.size()) {
            std::unique_lock<std::mutex> lock(turn_);
            changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
            if (ready_.empty()) {
                // Bytes already taken are told first; the failure comes with the next call.
                if (result.count == 0 && thrown_) std::rethrow_exception(thrown_);
                result.failed = result.count == 0 && failed_;
                return result;
            }
            current_ = std::move(ready_.front());
            ready_.pop_front();
            currentAt_ = 0;
            lock.unlock();
            changed_.notify_all();
        }
        std::size_t count = std::min(size - result.count, current_.size() - currentAt_);
        std::memcpy(into + result.count, current_.data() + currentAt_, count);
        currentAt_ += count;
        result.count += count;
    }
    return result;
}

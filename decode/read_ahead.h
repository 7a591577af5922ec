#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "decode/engine_input.h"

// A ByteSource that reads its own source ahead, in a thread of its own, a few chunks at a time:
// the conversion of a recording and tulma's engine with the line finder then work at once
// instead of by turns. What the source gives comes out unchanged and in order; a failure comes
// after the bytes read before it, and an exception of the source is thrown again where its
// bytes would have come.
class ReadAhead final : public ByteSource {
public:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    static constexpr std::size_t kChunksAhead = 8;

    explicit ReadAhead(ByteSource& source);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    ByteStream::ReadResult readSome(uint8_t* into, std::size_t size) override;

private:
    void readAhead();

    ByteSource& source_;
    std::mutex turn_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> ready_; // chunks read, not yet taken
    bool ended_ = false;   // the source gave its last byte, or failed
    bool failed_ = false;
    bool stopping_ = false;
    std::exception_ptr thrown_;
    std::vector<uint8_t> current_; // the chunk being taken, from currentAt_ on
    std::size_t currentAt_ = 0;
    std::thread reader_; // last: it starts once everything above is in place
};

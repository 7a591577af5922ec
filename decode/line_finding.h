#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "images/grey_picture.h"
#include "lines/line_finder.h"
#include "lines/picture_rows.h"

namespace decode {

// The line finder as tulma-decode uses it: the engine's pixels are pushed in as they come, and
// each line, cut at its sync and brought to the 2080 words of an APT line, is kept as it comes
// out; at the end come the picture and what was found on the way. Everything else of
// tulma-decode sees the line finder only through this.
struct FoundLines {
    lines::LineReport report;  // its failure TooShort also for a stream of fewer than three lines
    images::GreyPicture words; // the straight lines, 2080 words each
};

// The finder works in a thread of its own while the engine demodulates: the pixels go to it in
// batches, in their order (the finder gives the same lines however its stream is cut), at most
// a few batches waiting, so that the engine waits for it rather than memory growing. Where the
// system gives no thread, the pixels are taken in the caller's.
class LineFinding {
public:
    // Pixels: three lines of the shortest period looked for, which the syncs are found in.
    static constexpr long kLeastPixels = 3 * 3840;
    // A batch's pixels, and the batches that may wait for the finder: 24 (a minute and a half
    // of the stream, 1.5 MiB) let the engine run on through the finder's lock on the first syncs
    // and its slower stretches. Over a conversion, whose pixels are made again from its
    // unrounded samples in the engine's thread, 8 left the 15-minute 11025 Hz pass 3.4 ms
    // slower than before those pixels, 24 within 1 ms (bench/decode_figures.py).
    static constexpr std::size_t kBatchPixels = 64 * 1024;
    static constexpr std::size_t kMostWaiting = 24;

    LineFinding() = default;
    explicit LineFinding(lines::LineFinderSettings settings) : finder_(settings) {}
    LineFinding(const LineFinding&) = delete;
    LineFinding& operator=(const LineFinding&) = delete;
    ~LineFinding();

    // Room for the lines of about `pixels` pixels, set aside at once so that the picture is
    // not copied as it grows.
    void expect(int64_t pixels);
    void push(std::span<const uint8_t> pixels);
    // The stream has ended: its last pixels go to the finder, which finds the last lines in its
    // own thread while the caller goes on (lets the recording go, say). Pixels pushed after it
    // are refused (std::logic_error).
    void close();
    // Closes, and waits for the finder; what it threw is thrown here.
    [[nodiscard]] FoundLines finish();

private:
    void handOn(std::vector<uint8_t> batch);
    void work();
    void stop();

    lines::LineFinder finder_;
    lines::PictureRows words_;
    lines::LineSink sink_ = [this](const lines::FoundLine& line) { words_.add(line.values); };

    std::vector<uint8_t> batch_; // filling, in the caller's thread
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<uint8_t>> waiting_;
    bool closed_ = false;
    bool ending_ = false;                     // close() was called: the worker finishes the finder
    bool threadless_ = false;                 // no thread could be had
    std::optional<lines::LineReport> report_; // the finder's, when the worker finished it
    std::exception_ptr thrown_;
    std::thread worker_;
};

} // namespace decode

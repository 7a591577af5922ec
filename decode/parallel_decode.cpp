#include "decode/parallel_decode.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(200);

struct Finished {
    std::size_t index;
    DecodeOutcome outcome;
};

// What the threads share: the next job to take, and the outcomes not yet told.
struct Board {
    std::atomic<std::size_t> next{0};
    std::mutex turn;
    std::condition_variable told;
    std::deque<Finished> outcomes;
    std::unique_ptr<JobProgress[]> progress;
    std::unique_ptr<std::atomic<bool>[]> running;
};

DecodeOutcome decodeSafely(const RecordingJob& job, const DecodeSettings& settings,
                           std::span<const std::string> inputs, JobProgress& progress) {
    DecodeOutcome outcome;
    try {
        return decodeRecording(job, settings, inputs, progress);
    } catch (const std::bad_alloc&) {
        outcome.error = "not enough memory to decode " + recordingName(job.recording);
    } catch (const std::exception& failure) {
        outcome.error = "cannot decode " + recordingName(job.recording) + ": " + failure.what();
    }
    return outcome;
}

void work(Board& board, const std::vector<RecordingJob>& jobs, const DecodeSettings& settings) {
    for (;;) {
        const std::size_t index = board.next.fetch_add(1);
        if (index >= jobs.size()) return;
        board.running[index] = true;
        const std::string inputs[] = {jobs[index].recording};
        DecodeOutcome outcome = decodeSafely(jobs[index], settings, inputs, board.progress[index]);
        board.running[index] = false;
        {
            std::lock_guard<std::mutex> lock(board.turn);
            board.outcomes.push_back({index, std::move(outcome)});
        }
        board.told.notify_one();
    }
}

double shareOf(const JobProgress& progress) {
    const auto expected = progress.bytesExpected.load(std::memory_order_relaxed);
    if (expected <= 0) return 0.0;
    return std::min(1.0, static_cast<double>(progress.bytesRead.load(std::memory_order_relaxed)) /
                             static_cast<double>(expected));
}

} // namespace

void decodeAll(const std::vector<RecordingJob>& jobs, const DecodeSettings& settings, unsigned parallel,
               const std::function<void(const RecordingJob&, const DecodeOutcome&, const RunProgress&)>& finished,
               const std::function<void(const RunProgress&)>& tick) {
    Board board;
    board.progress = std::make_unique<JobProgress[]>(jobs.size());
    board.running = std::make_unique<std::atomic<bool>[]>(jobs.size());
    const std::size_t threads = std::clamp<std::size_t>(parallel, 1, std::max<std::size_t>(1, jobs.size()));
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        try {
            workers.emplace_back(work, std::ref(board), std::cref(jobs), std::cref(settings));
        } catch (const std::system_error&) {
            if (workers.empty()) throw; // no thread at all: nothing can be decoded
            break;                      // the system gives fewer threads: they share the work
        }
    }

    const auto start = Clock::now();
    RunProgress progress;
    progress.total = jobs.size();
    tick(progress); // at once, and then after every recording done and every fraction of a second
    while (progress.done < jobs.size()) {
        std::deque<Finished> ready;
        {
            std::unique_lock<std::mutex> lock(board.turn);
            board.told.wait_for(lock, kTick, [&] { return !board.outcomes.empty(); });
            ready.swap(board.outcomes);
        }
        for (Finished& one : ready) {
            ++progress.done;
            finished(jobs[one.index], one.outcome, progress);
        }
        double share = static_cast<double>(progress.done);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (board.running[i]) share += shareOf(board.progress[i]);
        }
        progress.share = share / static_cast<double>(jobs.size());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        progress.secondsLeft = progress.share > 0.01 ? elapsed * (1.0 - progress.share) / progress.share : -1;
        if (progress.done < jobs.size()) tick(progress);
    }
    for (std::thread& worker : workers) worker.join();
}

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
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace decode {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTick = std::chrono::milliseconds(200);

struct Finished {
    std::size_t index;
    DecodeOutcome outcome;
};

// What the threads share: the jobs still to take, and the outcomes not yet told. A job whose
// decode ran out of memory or threads while others ran goes back to be taken again, and the
// thread that ran it ends: from then on fewer recordings are decoded at a time.
struct Board {
    std::mutex turn;
    std::condition_variable told;
    std::size_t next = 0;          // the next job never taken
    std::deque<std::size_t> again; // jobs to take again, before the others
    std::size_t working = 0;       // threads that may still take a job
    std::deque<Finished> outcomes;
    std::unique_ptr<JobProgress[]> progress;
    std::unique_ptr<std::atomic<bool>[]> running;
};

// A decode, with what ran out if that is how it failed.
struct Attempt {
    DecodeOutcome outcome;
    bool ranOut = false; // memory, or a thread
};

Attempt decodeSafely(const RecordingJob& job, const DecodeSettings& settings,
                     std::span<const std::string> inputs, JobProgress& progress) {
    Attempt attempt;
    const auto start = Clock::now();
    try {
        attempt.outcome = decodeRecording(job, settings, inputs, progress);
    } catch (const std::bad_alloc&) {
        attempt.outcome.error = "not enough memory to decode " + recordingName(job.recording) +
                                " (while " + progress.step.load() + ")";
        attempt.ranOut = true;
    } catch (const std::system_error& failure) {
        attempt.outcome.error = "cannot decode " + recordingName(job.recording) + " (while " +
                                progress.step.load() + "): " + failure.code().message();
        attempt.ranOut = failure.code() == std::errc::resource_unavailable_try_again;
    } catch (const std::exception& failure) {
        attempt.outcome.error = "cannot decode " + recordingName(job.recording) + " (while " +
                                progress.step.load() + "): " + failure.what();
    }
    RecordingRecord& record = attempt.outcome.record;
    if (!attempt.outcome.succeeded && record.failure == FailureKind::None) {
        record.failure = attempt.ranOut ? FailureKind::NoMemory : FailureKind::Failed;
        record.message = attempt.outcome.error;
    }
    record.recording = job.recording;
    record.elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return attempt;
}

// The next job for a thread, or nothing when there is none left or the run is stopped; then
// the thread is no longer counted.
std::optional<std::size_t> take(Board& board, std::size_t jobs, const std::stop_token& stop) {
    std::lock_guard<std::mutex> lock(board.turn);
    std::optional<std::size_t> index;
    if (stop.stop_requested()) {
        index = std::nullopt;
    } else if (!board.again.empty()) {
        index = board.again.front();
        board.again.pop_front();
    } else if (board.next < jobs) {
        index = board.next++;
    }
    if (!index) --board.working;
    return index;
}

void work(Board& board, const std::vector<RecordingJob>& jobs, const DecodeSettings& settings,
          const std::stop_token& stop) {
    while (std::optional<std::size_t> index = take(board, jobs.size(), stop)) {
        const std::size_t i = *index;
        board.progress[i].bytesRead = 0;
        board.running[i] = true;
        const std::string inputs[] = {jobs[i].recording};
        Attempt attempt = decodeSafely(jobs[i], settings, inputs, board.progress[i]);
        board.running[i] = false;
        {
            std::lock_guard<std::mutex> lock(board.turn);
            if (attempt.ranOut && board.working > 1) {
                // Another thread goes on and takes this one again, with one thread fewer.
                --board.working;
                board.again.push_back(i);
                return;
            }
            board.outcomes.push_back({i, std::move(attempt.outcome)});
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

void decodeAll(const std::vector<RecordingJob>& jobs, const DecodeSettings& settings,
               unsigned parallel,
               const std::function<void(const RecordingJob&, const DecodeOutcome&,
                                        const RunProgress&)>& finished,
               const std::function<void(const RunProgress&)>& tick) {
    Board board;
    board.progress = std::make_unique<JobProgress[]>(jobs.size());
    board.running = std::make_unique<std::atomic<bool>[]>(jobs.size());
    const std::size_t threads =
        std::clamp<std::size_t>(parallel, 1, std::max<std::size_t>(1, jobs.size()));
    // Declared after the board, and the stop before the threads: whatever leaves this function
    // (a callback that throws), the threads are told to take no more jobs and are joined
    // before the board goes.
    std::vector<std::jthread> workers;
    std::stop_source stopAll;
    struct StopOnLeaving {
        std::stop_source& stop;
        ~StopOnLeaving() { stop.request_stop(); }
    } stopOnLeaving{stopAll};
    workers.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        {
            std::lock_guard<std::mutex> lock(board.turn);
            ++board.working;
        }
        try {
            workers.emplace_back(work, std::ref(board), std::cref(jobs), std::cref(settings),
                                 stopAll.get_token());
        } catch (const std::system_error&) {
            std::lock_guard<std::mutex> lock(board.turn);
            --board.working;
            break; // the system gives fewer threads: they share the work
        }
    }
    if (workers.empty()) {
        // No thread at all: the recordings are decoded here, one at a time.
        board.working = 1;
        work(board, jobs, settings, stopAll.get_token());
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
        progress.share =
            progress.done == jobs.size() ? 1.0 : share / static_cast<double>(jobs.size());
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        progress.secondsLeft = progress.share > 0.01 && progress.done < jobs.size()
                                   ? elapsed * (1.0 - progress.share) / progress.share
                                   : -1;
        tick(progress); // the last, with every recording done, too
    }
}

} // namespace decode

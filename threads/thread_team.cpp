/*
 * Hands out a job's pieces from one shared counter to the caller's thread and the waiting workers.
 * run() publishes a round under the mutex, wakes the workers and draws pieces itself as member 0.
 * Its calls must not overlap or nest, since one set of round fields serves them all.
 */
#include "threads/thread_team.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace threads {

namespace {

constexpr std::size_t kPiecesPerMember = 4;

} // namespace

ThreadTeam::ThreadTeam(unsigned members) {
    // Where a busy system gives fewer threads than asked, the team is smaller: the same items
    // are done, by fewer members.
    for (unsigned member = 1; member < members; ++member) {
        try {
            threads_.emplace_back([this, member] { serve(member); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

ThreadTeam::~ThreadTeam() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a worker about to sleep cannot miss it.
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ThreadTeam::run(std::size_t count, const Job& job) {
    if (count == 0) return;
    if (threads_.empty()) {
        job(0, count, 0);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        // 100 items and 3 members give 12 pieces; 5 items give 5, so no piece is empty.
        pieces_ = std::min(count, kPiecesPerMember * members());
        nextPiece_ = piecesDone_ = 0;
        inRound_ = 1; // the caller
        ++round_;
    }
    started_.notify_all();
    takePieces(0);
    std::unique_lock lock(mutex_);
    --inRound_;
    // Every piece done, and no member still inside the job.
    finished_.wait(lock, [this] { return piecesDone_ == pieces_ && inRound_ == 0; });
    job_ = nullptr;
    // Emptied before the throw, so the next round starts without an old exception.
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void ThreadTeam::takePieces(unsigned member) {
    for (;;) {
        std::size_t piece;
        {
            std::lock_guard lock(mutex_);
            if (nextPiece_ == pieces_) return;
            piece = nextPiece_++;
        }
        // Job and bounds are read unlocked: run() leaves them alone while a member is counted in.
        // 100 items in 12 pieces give [0, 8), [8, 16) and finally [91, 100).
        std::exception_ptr thrown;
        try {
            (*job_)(count_ * piece / pieces_, count_ * (piece + 1) / pieces_, member);
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        if (thrown && !thrown_) thrown_ = thrown;
        if (++piecesDone_ == pieces_) finished_.notify_one();
    }
}

void ThreadTeam::serve(unsigned member) {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            started_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
            // A round that ended before this member woke is passed over.
            if (job_ == nullptr || nextPiece_ == pieces_) continue;
            // Counted in under the same lock as the check above, so run() cannot return before
            // takePieces() is through with the job.
            ++inRound_;
        }
        takePieces(member);
        std::lock_guard lock(mutex_);
        if (--inRound_ == 0) finished_.notify_one();
    }
}

} // namespace threads

#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace threads {

// A fixed set of threads that share one job at a time. run() cuts the job's items into a few
// pieces per member, which the members (the caller's thread among them) take as they come free:
// on a busy machine a member that is kept waiting holds up one small piece at most, and one that
// has not woken by the end takes none. Which member takes a piece is left to chance, so a piece
// writes only its own results, and the results are the same with any number of members. Where
// the system gives fewer threads than asked, or none, the pieces are done by those there are.
// What a piece throws is thrown by run(), after every piece has ended.
class ThreadTeam {
public:
    // Items [begin, end), done by member `member` (0 to members() - 1; each member's calls do
    // not overlap, so it may keep scratch room of its own).
    using Job = std::function<void(std::size_t begin, std::size_t end, unsigned member)>;

    explicit ThreadTeam(unsigned members);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    unsigned members() const { return static_cast<unsigned>(threads_.size()) + 1; }
    // Returns when all `count` items are done.
    void run(std::size_t count, const Job& job);

private:
    void serve(unsigned member);
    // Takes pieces of the round until none is left.
    void takePieces(unsigned member);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable started_, finished_;
    const Job* job_ = nullptr; // under mutex_: the round's job, nullptr between rounds
    std::size_t count_ = 0, pieces_ = 0;
    std::size_t nextPiece_ = 0, piecesDone_ = 0; // under mutex_
    unsigned inRound_ = 0;                       // members at work in the round
    unsigned long round_ = 0;
    bool stopping_ = false;
    std::exception_ptr thrown_; // under mutex_: the round's first
};

} // namespace threads

/*
 * Cuts a list into names at a separator, from a buffer refilled by blocking reads of up to 64 KiB.
 * next() first serves what the buffer holds and reads only when no whole name is left; end of
 * input and a read error both end the refilling, after which the unterminated rest goes out as a
 * last name. wouldWait() looks at the same buffer and descriptor without consuming anything.
 * countListedNames() opens the file anew, so counting does not move a NameList's place in it.
 */
#include "decode/name_list.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace decode {

namespace {

constexpr std::size_t kReadSize = 1 << 16;

} // namespace

tulma::Result<NameList, NameListError> NameList::open(const std::string& file, bool nulSeparated) {
    const char separator = nulSeparated ? '\0' : '\n';
    if (file == "-") return NameList(file, STDIN_FILENO, false, separator);
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return tulma::fail(
            NameListError{NameListError::Kind::Unreadable,
                          "cannot read the list " + file + ": " + std::strerror(errno)});
    }
    return NameList(file, descriptor, true, separator);
}

// The descriptor's number stays behind in the source, but its ownership does not: the destructors
// then close it once.
NameList::NameList(NameList&& other) noexcept
    : file_(std::move(other.file_)), descriptor_(other.descriptor_), owned_(other.owned_),
      separator_(other.separator_), held_(std::move(other.held_)), from_(other.from_),
      ended_(other.ended_), entries_(other.entries_), failure_(std::move(other.failure_)) {
    other.owned_ = false;
}

NameList::~NameList() {
    if (owned_) ::close(descriptor_);
}

std::optional<ListedName> NameList::next() {
    while (true) {
        // An empty line is given out too and takes a number: "a\n\nb" comes out as "a", "" and
        // "b", entries 1 to 3.
        const std::size_t end = held_.find(separator_, from_);
        if (end != std::string::npos) {
            ListedName listed{held_.substr(from_, end - from_), ++entries_};
            from_ = end + 1;
            return listed;
        }
        if (ended_ || failure_) {
            // A last name without its separator is a name all the same.
            if (from_ >= held_.size()) return std::nullopt;
            ListedName listed{held_.substr(from_), ++entries_};
            from_ = held_.size();
            return listed;
        }
        // Only names already given out are dropped; the start of an unfinished one stays, and the
        // read appends to it. With "a\nbc" held and from_ at 2, "bc" remains, and reading "d\n"
        // completes "bcd".
        held_.erase(0, from_);
        from_ = 0;
        const std::size_t had = held_.size();
        held_.resize(had + kReadSize);
        const ssize_t got = ::read(descriptor_, held_.data() + had, kReadSize);
        held_.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        // An interrupted read sets neither ended_ nor failure_, so the loop simply reads again.
        if (got == 0) {
            ended_ = true;
        } else if (got < 0 && errno != EINTR) {
            failure_ = NameListError{NameListError::Kind::Unreadable,
                                     "cannot read the list " +
                                         (file_ == "-" ? std::string("on standard input") : file_) +
                                         " after " + std::to_string(entries_) +
                                         " names: " + std::strerror(errno)};
        }
    }
}

bool NameList::wouldWait() const {
    if (ended_ || failure_ || held_.find(separator_, from_) != std::string::npos) return false;
    pollfd ready{descriptor_, POLLIN, 0};
    // With a timeout of 0 poll returns at once, and 0 means nothing is ready; a closed pipe counts
    // as ready.
    return ::poll(&ready, 1, 0) == 0;
}

std::optional<long> countListedNames(const std::string& file, bool nulSeparated) {
    if (file == "-") return std::nullopt;
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    std::string piece(kReadSize, '\0');
    long names = 0;
    // Kept across reads, so that a name split between two pieces counts once.
    bool inName = false;
    while (true) {
        const ssize_t got = ::read(descriptor, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (piece[static_cast<std::size_t>(i)] == separator) {
                names += inName ? 1 : 0;
                inName = false;
            } else {
                inName = true;
            }
        }
    }
    ::close(descriptor);
    return names + (inName ? 1 : 0);
}

} // namespace decode

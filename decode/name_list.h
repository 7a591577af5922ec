#pragma once

#include <optional>
#include <string>

#include "result/result.h"

namespace decode {

// The recordings of --files-from: names read from a file (or standard input) as they come, one
// a line, or each ended by a NUL with --null (as `find -print0` writes them), so that a list of
// any length, or one that a slow program is still writing, starts decoding at once.
struct NameListError {
    enum class Kind { Unreadable } kind;
    std::string message;
};

struct ListedName {
    std::string name; // may be empty: an empty line of the list
    long entry = 0;   // its place in the list, from 1
};

class NameList {
public:
    // "-" is standard input.
    [[nodiscard]] static tulma::Result<NameList, NameListError> open(const std::string& file,
                                                                     bool nulSeparated);
    NameList(NameList&& other) noexcept;
    NameList& operator=(NameList&&) = delete;
    NameList(const NameList&) = delete;
    ~NameList();

    // The next name, waiting for it where the list is still being written; nothing at the end
    // of the list (or when it cannot be read further: failure() says why).
    std::optional<ListedName> next();
    // Whether next() would have to wait: no whole name is held and none is there to be read.
    bool wouldWait() const;
    const std::optional<NameListError>& failure() const { return failure_; }

private:
    NameList(std::string file, int descriptor, bool owned, char separator)
        : file_(std::move(file)), descriptor_(descriptor), owned_(owned), separator_(separator) {}

    std::string file_;
    int descriptor_ = -1;
    bool owned_ = false;
    char separator_;
    std::string held_;     // read but not yet given out
    std::size_t from_ = 0; // where in held_ the next name begins
    bool ended_ = false;
    long entries_ = 0;
    std::optional<NameListError> failure_;
};

// The names a list file holds (empty ones left out), read through once before any is decoded;
// nothing for standard input, a list that is not a regular file (a pipe's names come as they
// are written) or one that cannot be read (open() then says why).
std::optional<long> countListedNames(const std::string& file, bool nulSeparated);

} // namespace decode

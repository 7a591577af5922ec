#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "result/result.h"

// The recordings of --files-from: names read from a file (or standard input) as they come, one
// a line, or each ended by a NUL with --null (as `find -print0` writes them), so that a list of
// any length starts decoding at once.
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

    // The next name, or nothing at the end of the list (or when it cannot be read further:
    // failure() says why).
    std::optional<ListedName> next();
    const std::optional<NameListError>& failure() const { return failure_; }
    const std::string& file() const { return file_; }

private:
    struct Closer {
        bool owned = true;
        void operator()(std::FILE* stream) const {
            if (owned) std::fclose(stream);
        }
    };
    NameList(std::string file, std::FILE* stream, bool owned, char separator)
        : file_(std::move(file)), stream_(stream, Closer{owned}), separator_(separator) {}

    std::string file_;
    std::unique_ptr<std::FILE, Closer> stream_;
    char separator_;
    long entries_ = 0;
    std::optional<NameListError> failure_;
};

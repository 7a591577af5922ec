#include "decode/name_list.h"

#include <cerrno>
#include <cstring>

tulma::Result<NameList, NameListError> NameList::open(const std::string& file, bool nulSeparated) {
    const char separator = nulSeparated ? '\0' : '\n';
    if (file == "-") return NameList(file, stdin, false, separator);
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream) {
        return tulma::fail(
            NameListError{NameListError::Kind::Unreadable,
                          "cannot read the list " + file + ": " + std::strerror(errno)});
    }
    return NameList(file, stream, true, separator);
}

std::optional<ListedName> NameList::next() {
    if (failure_) return std::nullopt;
    std::string name;
    int c = 0;
    while ((c = std::getc(stream_.get())) != EOF && c != static_cast<unsigned char>(separator_)) {
        name.push_back(static_cast<char>(c));
    }
    if (c == EOF) {
        if (std::ferror(stream_.get())) {
            failure_ = NameListError{
                NameListError::Kind::Unreadable,
                "cannot read the list " + (file_ == "-" ? std::string("standard input") : file_) +
                    " after " + std::to_string(entries_) + " names: " + std::strerror(errno)};
            return std::nullopt;
        }
        // A last name without its separator is a name all the same.
        if (name.empty()) return std::nullopt;
    }
    return ListedName{std::move(name), ++entries_};
}

#include "png/stream_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace png {

std::optional<std::uintmax_t> regularFileSize(const std::string& name) {
    std::error_code error;
    if (name == "-" || !std::filesystem::is_regular_file(name, error)) return std::nullopt;
    std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error) return std::nullopt;
    return size;
}

tulma::Result<long, StreamInputError>
readInChunks(const std::string& name, const std::function<bool(std::span<const uint8_t>)>& take) {
    using Kind = StreamInputError::Kind;
    auto closeUnlessStandard = [](std::FILE* f) { return f == stdin ? 0 : std::fclose(f); };
    std::unique_ptr<std::FILE, decltype(closeUnlessStandard)> file(
        name == "-" ? stdin : std::fopen(name.c_str(), "rb"), closeUnlessStandard);
    if (!file)
        return tulma::fail(StreamInputError{Kind::Unreadable,
                                            "cannot read " + name + ": " + std::strerror(errno)});
    std::vector<uint8_t> chunk(1 << 16);
    long total = 0;
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
        total += static_cast<long>(count);
        if (!take(std::span<const uint8_t>(chunk.data(), count))) break;
    }
    if (std::ferror(file.get()) != 0) {
        int reason = errno;
        return tulma::fail(StreamInputError{Kind::Unreadable,
                                            "cannot read " + name + ": " + std::strerror(reason)});
    }
    if (total == 0)
        return tulma::fail(StreamInputError{Kind::Empty, name + " is empty: tulma wrote no pixel"});
    return total;
}

} // namespace png

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "result/result.h"

namespace png {

// Why tulma's stream gave no pixels to read.
struct StreamInputError {
    enum class Kind {
        Unreadable, // it cannot be opened or read
        Empty,      // it holds no pixel
    };
    Kind kind = Kind::Unreadable;
    std::string message; // "cannot read pass.raw: No such file or directory"
};

// The size of the regular file `name`; nothing for standard input, a pipe or a device.
std::optional<std::uintmax_t> regularFileSize(const std::string& name);

// Reads the stream named `name` ("-": standard input) in chunks, handing each to `take` as it
// comes, so that no more than a chunk of it is ever held here; `take` returns false to read no
// further. The pixels read in all; a stream without any is refused as Empty.
tulma::Result<long, StreamInputError>
readInChunks(const std::string& name, const std::function<bool(std::span<const uint8_t>)>& take);

} // namespace png

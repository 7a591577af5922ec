#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

// The size of the regular file `name`; nothing for standard input, a pipe or a device.
std::optional<std::uintmax_t> regularFileSize(const std::string& name);

// Reads the stream named `name` ("-": standard input) in chunks, handing each to `take` as it
// comes, so that no more than a chunk of it is ever held here; `take` returns false to read no
// further. The pixels read in all, or nothing with the reason in `error`.
std::optional<long> readInChunks(const std::string& name, const std::function<bool(std::span<const uint8_t>)>& take,
                                 std::string& error);

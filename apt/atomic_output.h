#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Writes a file so that its name never stands for a half-written file: the content goes to a
// temporary file in the same folder, which is renamed over the name only once it is complete.
// `write` fills the open temporary file and returns false on failure. Returns an empty text on
// success, otherwise the reason; the temporary file is then removed.
std::string writeFileAtomically(const std::filesystem::path& name,
                                const std::function<bool(std::FILE*)>& write);

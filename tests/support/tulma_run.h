#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

// The texts a run of tulma prints around its blocks.
namespace tulma_text {

inline const std::string kTableLine = "Initializing demodulator tables...\n";
inline const std::string kPrompt =
    "WARNING: No output file name was given.  Overwrite input (Y/N)? ";
inline const std::string kRefused = "OK. I'wont...\n";
inline const std::string kOverwriting =
    "Overwriting the input file.  Interruption is not recommeded...\n";

inline std::string opening(bool inPlace, const std::string& factors) {
    return std::string("\n") +
           (inPlace ? "DON'T press ESC to interrupt...\n" : "Press ESC to interrupt...\n") +
           "\nDemodulating 32762 byte blocks...\n   " + factors + "\n";
}

inline std::string closing(long blocks) {
    return "\n\nDONE!!!  Demodulated " + std::to_string(blocks) + " blocks\n";
}

} // namespace tulma_text

// How often `part` stands in `text`.
inline int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// tulma run in a temporary folder with keys from a pipe.
inline ToolRun runTulmaIn(const TempFolder& folder, const std::vector<std::string>& arguments,
                          const std::string& keys = {}) {
    return runTool(tulmaBinary(), arguments, folder.path(), keys);
}

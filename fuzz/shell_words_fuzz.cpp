// Fuzz target: the splitter of tulma-png's --tulma words. Whatever it splits, the words quoted
// again (each in single quotes, a quote inside as '\'') and joined by blanks split back into
// the same words; text it refuses is refused with a reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine_runs/shell_words.h"

namespace {

void require(bool holds, const char* what, const std::string& detail) {
    if (holds) return;
    std::fprintf(stderr, "shell words fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto words = engine_runs::splitShellWords(text);
    if (!words) {
        require(!words.error().message.empty(), "text was refused without a reason",
                std::string(text));
        return 0;
    }
    std::string again;
    for (const std::string& word : *words) again += (again.empty() ? "" : " ") + quoted(word);
    auto back = engine_runs::splitShellWords(again);
    require(back.has_value(), "the words quoted again were refused", again);
    require(*back == *words, "the words quoted again split into other words", again);
    return 0;
}

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

// printf's figures as a string, however long: the reports' and messages' one way to write a
// figure with a precision ("%.1f %%") or a width ("%8.1f").
template <typename... Values>
std::string formatted(const char* pattern, Values... values) {
    int length = std::snprintf(nullptr, 0, pattern, values...);
    std::string text(static_cast<std::size_t>(std::max(0, length)) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, values...);
    text.pop_back();
    return text;
}

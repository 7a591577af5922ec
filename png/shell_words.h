#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command line into words as a POSIX shell does, without running one: blanks part
// the words; 'single quotes' keep everything inside as it is; "double quotes" keep everything
// but a backslash before $ ` " \ or a line end; a backslash outside quotes keeps the next
// character as it is. Nothing is expanded: $NAME, `...`, ~ and * stay as typed. False, with the
// reason in `error`, when a quote is not closed or the text ends in a lone backslash.
[[nodiscard]] bool splitShellWords(std::string_view text, std::vector<std::string>& words, std::string& error);

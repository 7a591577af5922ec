#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "result/result.h"

namespace engine_runs {

// Why a text is no command line.
struct ShellWordsError {
    enum class Kind { OpenSingleQuote, OpenDoubleQuote, EndsInBackslash };
    Kind kind = Kind::OpenSingleQuote;
    std::string message; // "a single quote is not closed"
};

// Splits a command line into words as a POSIX shell does, without running one: blanks part
// the words; 'single quotes' keep everything inside as it is; "double quotes" keep everything
// but a backslash before $ ` " \ or a line end; a backslash outside quotes keeps the next
// character as it is. Nothing is expanded: $NAME, `...`, ~ and * stay as typed. Refused when a
// quote is not closed or the text ends in a lone backslash.
tulma::Result<std::vector<std::string>, ShellWordsError> splitShellWords(std::string_view text);

} // namespace engine_runs

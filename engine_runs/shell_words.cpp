#include "engine_runs/shell_words.h"

namespace engine_runs {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The characters a backslash keeps from their meaning inside double quotes.
bool escapableInDoubleQuotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

} // namespace

tulma::Result<std::vector<std::string>, ShellWordsError> splitShellWords(std::string_view text) {
    using Kind = ShellWordsError::Kind;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false; // a word has begun, if only with an empty pair of quotes
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isBlank(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i == text.size()) {
                return tulma::fail(ShellWordsError{Kind::EndsInBackslash,
                                                   "it ends in a backslash with nothing after it"});
            }
            if (text[i] != '\n') word += text[i]; // a backslash before a line end joins the lines
        } else if (c == '\'') {
            std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) {
                return tulma::fail(
                    ShellWordsError{Kind::OpenSingleQuote, "a single quote is not closed"});
            }
            word.append(text.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size() &&
                    escapableInDoubleQuotes(text[i + 1])) {
                    if (text[++i] != '\n') word += text[i];
                } else {
                    word += text[i];
                }
            }
            if (i == text.size()) {
                return tulma::fail(
                    ShellWordsError{Kind::OpenDoubleQuote, "a double quote is not closed"});
            }
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

} // namespace engine_runs

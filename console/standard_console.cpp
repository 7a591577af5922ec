#include "console/standard_console.h"

#include <cstdio>
#include <unistd.h>

StandardConsole::StandardConsole() : keyboard_(STDIN_FILENO) {}

void StandardConsole::print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "console/standard_console.h"
#include "console/terminal_mode.h"
#include "frontend/process_start.h"
#include "frontend/run_sequence.h"

int main(int argc, char** argv) {
    if (!openMissingStandardStreams()) return 1;
    ignoreWriteSignals();
    TerminalMode terminal(0);
    StandardConsole console;
    try {
        std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        return runTulma(arguments, console);
    } catch (const std::exception& error) {
        printFormatted(console, "*** ERROR: %s\n", error.what());
        return 1;
    }
}

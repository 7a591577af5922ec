#pragma once

#include <span>
#include <string_view>

#include "demod/console_port.h"

// One whole run of the program for the arguments after its own name: the command line, the
// sample files, the table, the block loop and the closing line. Returns the exit status: 1
// after an error found before the run or a refused overwrite, or when the image could not be
// written or the input could not be read; 0 otherwise.
[[nodiscard]] int runTulma(std::span<const std::string_view> arguments, ConsolePort& console);

#pragma once

#include <span>
#include <string>
#include <string_view>

#include "demod/console_port.h"
#include "frontend/demod_settings.h"

// Every argument whose first character is '/' or '-' is an option; any other is a file name.
bool isOption(std::string_view argument);

// Takes a file-name argument: the first becomes the input name and chooses the file kind, the
// last of the others the output name. False, after the error message, when the input name is
// of none of the three kinds.
[[nodiscard]] bool acceptFileName(DemodSettings& settings, std::string_view argument,
                                  ConsolePort& console);

// Applies one option. Returns 0 when it is accepted, otherwise the option's letter folded to
// lower case. A rejected /E or /O value has already been stored.
[[nodiscard]] char parseOption(DemodSettings& settings, std::string_view argument);

// The usage text, showing the values that the settings hold now.
std::string usageText(const DemodSettings& settings, char reportedLetter);

// Both passes over the arguments (file names first, then options), then the test that the
// timing factors let the walk move on. True when the run can go ahead; otherwise the message
// or the usage text has been printed and the process is to end with status 1.
[[nodiscard]] bool readCommandLine(DemodSettings& settings,
                                   std::span<const std::string_view> arguments,
                                   ConsolePort& console);

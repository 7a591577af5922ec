#pragma once

#include <span>
#include <string>
#include <string_view>

#include "demod/console_port.h"
#include "formats/file_kind.h"
#include "frontend/demod_settings.h"
#include "result/result.h"

// Why the command line was refused, as tulma tells it: the kind, the letter its usage text
// reports, and its own message line without the "*** ERROR: " before it.
struct CommandLineError {
    enum class Kind {
        NotARecording, // the first name is of none of the three kinds
        NoRecording,   // no name at all
        BadOption,     // an option that is not one, or a value it does not take
        StuckFactor,   // /C+1 or /F+1: a repeat after every pixel never moves on
    };
    Kind kind = Kind::BadOption;
    char letter = ' ';   // the option's letter folded to lower case; ' ' with NoRecording
    std::string message; // "Invalid command line option: q.", "I can only process ..."
};

// Every argument whose first character is '/' or '-' is an option; any other is a file name.
bool isOption(std::string_view argument);

// Takes a file-name argument: the first becomes the input name and chooses the file kind, the
// last of the others the output name. False, after the error message, when the input name is
// of none of the three kinds.
[[nodiscard]] bool acceptFileName(DemodSettings& settings, std::string_view argument,
                                  ConsolePort& console);

// The start values of a recording of `kind`, as the input name of that kind sets them; the
// input is then taken as given.
void takeFileKind(DemodSettings& settings, FileKind kind);

// Applies one option. Returns 0 when it is accepted, otherwise the option's letter folded to
// lower case. A rejected /E or /O value has already been stored.
[[nodiscard]] char parseOption(DemodSettings& settings, std::string_view argument);

// The usage text, showing the values that the settings hold now.
std::string usageText(const DemodSettings& settings, char reportedLetter);

// The options among `arguments` (the file names are passed over), then the test that the timing
// factors let the walk move on; nothing is printed.
tulma::Result<void, CommandLineError> readOptions(DemodSettings& settings,
                                                  std::span<const std::string_view> arguments);

// Both passes over the arguments (file names first, then options) and the test of the factors,
// printing nothing.
tulma::Result<void, CommandLineError> readArguments(DemodSettings& settings,
                                                    std::span<const std::string_view> arguments);

// What tulma prints for a refused command line: its message line, or the usage text.
std::string refusalText(const DemodSettings& settings, const CommandLineError& error);

// Both passes over the arguments (file names first, then options), then the test that the
// timing factors let the walk move on. True when the run can go ahead; otherwise the message
// or the usage text has been printed and the process is to end with status 1.
[[nodiscard]] bool readCommandLine(DemodSettings& settings,
                                   std::span<const std::string_view> arguments,
                                   ConsolePort& console);

#pragma once

#include <string_view>

// What the run needs of the console: the keyboard and the screen. The program's console
// implements it over standard input and output; tests fill it from a script.
class ConsolePort {
public:
    static constexpr int kEscape = 27;
    static constexpr int kNoMoreKeys = -1;

    virtual ~ConsolePort() = default;

    // True when a key code can be read at once. Never waits.
    virtual bool keyWaiting() = 0;

    // Waits for one key code and reads it without echo; kNoMoreKeys when the keyboard can
    // deliver no more codes (its input has ended).
    virtual int readKey() = 0;

    // Prints text on standard output; it is visible at once, whether or not it ends a line.
    virtual void print(std::string_view text) = 0;
};

// printf-style formatting onto the console.
void printFormatted(ConsolePort& console, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

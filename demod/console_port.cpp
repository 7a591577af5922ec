#include "demod/console_port.h"

#include <cstdarg>
#include <cstdio>
#include <string>

void printFormatted(ConsolePort& console, const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        console.print(std::string_view(small, static_cast<std::size_t>(length)));
    } else {
        std::string large(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(large.data(), large.size(), format, again);
        large.pop_back();
        console.print(large);
    }
    va_end(again);
}

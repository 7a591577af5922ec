#pragma once

#include "console/keyboard.h"
#include "demod/console_port.h"

// The program's console: keys from standard input, text to standard output, flushed at once.
class StandardConsole final : public ConsolePort {
public:
    StandardConsole();

    bool keyWaiting() override { return keyboard_.keyWaiting(); }
    int readKey() override { return keyboard_.readKey(); }
    void print(std::string_view text) override;

private:
    Keyboard keyboard_;
};

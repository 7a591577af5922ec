#pragma once

#include <deque>
#include <string>

#include "demod/console_port.h"

// A console for tests: keys come from a script, printed text is collected. Keys are "waiting"
// while the script has any left, as with keys piped into the program.
class ScriptedConsole final : public ConsolePort {
public:
    explicit ScriptedConsole(std::string keys = {}) : keys_(keys.begin(), keys.end()) {}

    bool keyWaiting() override { return !keys_.empty(); }
    int readKey() override {
        if (keys_.empty()) return kNoMoreKeys;
        int key = static_cast<unsigned char>(keys_.front());
        keys_.pop_front();
        return key;
    }
    void print(std::string_view text) override { printed += text; }

    std::string printed;

private:
    std::deque<char> keys_;
};

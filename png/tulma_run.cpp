#include "png/tulma_run.h"

#include <sstream>
#include <string_view>
#include <vector>

#include "demod/console_port.h"
#include "frontend/command_line.h"

namespace {

// A console with no keys that keeps what is printed on it.
class CollectingConsole final : public ConsolePort {
public:
    bool keyWaiting() override { return false; }
    int readKey() override { return kNoMoreKeys; }
    void print(std::string_view text) override { printed += text; }

    std::string printed;
};

} // namespace

bool readTulmaRun(const std::string& arguments, DemodSettings& settings, std::string& error) {
    std::istringstream words(arguments);
    std::vector<std::string> held;
    for (std::string word; words >> word;) held.push_back(word);
    std::vector<std::string_view> views(held.begin(), held.end());
    CollectingConsole console;
    if (readCommandLine(settings, views, console)) return true;
    error = console.printed;
    return false;
}

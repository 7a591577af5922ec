// Fuzz target: tulma-png's command line, the input split into arguments at each NUL byte: it
// tells what was asked or refuses with a reason of one line, the same way every time.
#include <cstdint>
#include <string_view>

#include "fuzz/command_line_fuzzing.h"
#include "png/png_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto arguments = command_line_fuzzing::argumentsOf({reinterpret_cast<const char*>(data), size});
    if (arguments.size() > 64) return 0;
    command_line_fuzzing::holdToItsRules<png::PngSettings>("tulma-png", arguments,
                                                           png::readPngCommandLine);
    return 0;
}

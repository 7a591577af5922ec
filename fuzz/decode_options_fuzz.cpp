// Fuzz target: tulma-decode's command line, the input split into arguments at each NUL byte: it
// tells what was asked or refuses with a reason of one line, the same way every time.
#include <cstdint>
#include <string_view>

#include "decode/decode_command_line.h"
#include "fuzz/command_line_fuzzing.h"

using decode::DecodeSettings;
using decode::readDecodeCommandLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto arguments = command_line_fuzzing::argumentsOf({reinterpret_cast<const char*>(data), size});
    if (arguments.size() > 64) return 0;
    command_line_fuzzing::holdToItsRules<DecodeSettings>("tulma-decode", arguments,
                                                         readDecodeCommandLine);
    return 0;
}

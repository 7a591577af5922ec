#pragma once

#include <cstdint>
#include <memory>

#include "demod/console_port.h"

// One pixel for every pair of consecutive samples: the pair's distance from (128, 128),
// scaled, cut off at 255 and optionally inverted. Indexed by first * 256 + second.
struct DemodulatorTable {
    static constexpr long kSize = 65536;

    std::unique_ptr<uint8_t[]> entries;

    uint8_t at(unsigned first, unsigned second) const { return entries[first * 256 + second]; }
};

// Fills kSize entries for a scale of 1..4095. An entry depends only on the squared distance,
// so the table is symmetric: entry (first, second) equals entry (second, first).
void fillDemodulatorTable(uint8_t* entries, int16_t scale, bool invert);

// Obtains the table's memory and fills it, with the table line on the console. When the
// memory cannot be obtained it prints the error and returns false.
[[nodiscard]] bool buildDemodulatorTable(DemodulatorTable& table, int16_t scale, bool invert,
                                         ConsolePort& console);

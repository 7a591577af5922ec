#include "demod/demodulator_table.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace {

constexpr int kCentre = 128;
// The squared distance of the corners (0, 0) from the centre: the largest in the table.
constexpr int kLargestSquaredDistance = 2 * kCentre * kCentre;

// The pixel for a point at squared distance d2 from the centre. The product of root and
// normaliser is taken with a 64-bit significand (x86 extended precision), whose integer part
// equals that of the exact product; a product rounded to double would round some distances
// that fall just short of a whole number up to it.
uint8_t entryFor(int d2, double normaliser, bool invert) {
    double root = std::sqrt(static_cast<double>(d2));
    long double product = static_cast<long double>(root) * static_cast<long double>(normaliser);
    long value = static_cast<long>(product);
    if (value > 255) value = 255;
    return static_cast<uint8_t>(invert ? 255 - value : value);
}

} // namespace

void fillDemodulatorTable(uint8_t* entries, int16_t scale, bool invert) {
    double normaliser = static_cast<double>(static_cast<int32_t>(scale)) /
                        std::sqrt(static_cast<double>(kLargestSquaredDistance));

    // One root per pair of distances |first - 128|, |second - 128| (each 0..128); the entry
    // is the same for both orders of the pair.
    uint8_t byOffset[kCentre + 1][kCentre + 1];
    for (int a = 0; a <= kCentre; ++a) {
        for (int b = 0; b <= a; ++b) {
            byOffset[a][b] = byOffset[b][a] = entryFor(a * a + b * b, normaliser, invert);
        }
    }
    for (int first = 0; first < 256; ++first) {
        const uint8_t* row = byOffset[std::abs(first - kCentre)];
        uint8_t* out = entries + first * 256;
        for (int second = 0; second < 256; ++second) out[second] = row[std::abs(second - kCentre)];
    }
}

bool buildDemodulatorTable(DemodulatorTable& table, int16_t scale, bool invert,
                           ConsolePort& console) {
    table.entries.reset(new (std::nothrow) uint8_t[DemodulatorTable::kSize]);
    if (!table.entries) {
        printFormatted(console, "*** ERROR: could not halloc() %ld bytes of memory.\n",
                       DemodulatorTable::kSize);
        return false;
    }
    console.print("Initializing demodulator tables...");
    fillDemodulatorTable(table.entries.get(), scale, invert);
    console.print("\n");
    return true;
}

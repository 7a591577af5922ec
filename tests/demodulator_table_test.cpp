#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demod/demodulator_table.h"
#include "testkit/scripted_console.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

std::vector<uint8_t> tableFor(int16_t scale, bool invert) {
    std::vector<uint8_t> entries(DemodulatorTable::kSize);
    fillDemodulatorTable(entries.data(), scale, invert);
    return entries;
}

// The integer part of the exact product of two non-negative doubles, from their significands
// in 128-bit integer arithmetic: an oracle that shares no floating point with the table.
long exactIntegerPart(double x, double y) {
    if (x == 0 || y == 0) return 0;
    int ex, ey;
    double mx = std::frexp(x, &ex), my = std::frexp(y, &ey);
    auto sx = static_cast<Wide>(std::ldexp(mx, 53));
    auto sy = static_cast<Wide>(std::ldexp(my, 53));
    int shift = ex + ey - 106;
    Wide product = sx * sy;
    return shift >= 0 ? static_cast<long>(product << shift) : static_cast<long>(product >> -shift);
}

uint8_t oracleEntry(int first, int second, int scale, bool invert) {
    int d2 = (first - 128) * (first - 128) + (second - 128) * (second - 128);
    double normaliser = static_cast<double>(scale) / std::sqrt(32768.0);
    long value = exactIntegerPart(std::sqrt(static_cast<double>(d2)), normaliser);
    if (value > 255) value = 255;
    return static_cast<uint8_t>(invert ? 255 - value : value);
}

struct EntryCase {
    int16_t scale;
    bool invert;
    int first, second;
    int entry;
};

TEST(DemodulatorTable, ListedEntries) {
    const EntryCase cases[] = {
        {255, false, 128, 128, 0},    {255, false, 128, 129, 1},    {255, false, 129, 128, 1},
        {255, false, 129, 129, 1},    {255, false, 127, 127, 1},    {255, false, 128, 0, 180},
        {255, false, 0, 128, 180},    {255, false, 64, 64, 127},    {255, false, 255, 255, 253},
        {255, false, 0, 0, 254},      {255, false, 0, 1, 254},      {255, false, 1, 0, 254},
        {255, false, 0, 255, 254},    {255, false, 255, 0, 254},    {255, true, 128, 128, 255},
        {255, true, 0, 0, 1},         {255, true, 128, 0, 75},      {1, false, 0, 0, 0},
        {1, true, 0, 0, 255},         {4095, false, 128, 128, 0},   {4095, false, 128, 129, 22},
        {4095, false, 129, 129, 31},  {4095, false, 128, 139, 248}, {4095, false, 136, 136, 255},
        {4095, false, 128, 140, 255}, {4095, true, 128, 129, 233},  {128, false, 0, 0, 127},
        {128, false, 3, 3, 124},      {128, false, 64, 64, 63},     {128, false, 128, 0, 90},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.invert ? " /I" : "") << " ("
                                        << c.first << ", " << c.second << ")");
        auto entries = tableFor(c.scale, c.invert);
        EXPECT_EQ(entries[c.first * 256 + c.second], c.entry);
    }
}

TEST(DemodulatorTable, CountsOverTheWholeTable) {
    auto normal = tableFor(255, false);
    int zeros = 0, largest = 0, at254 = 0, at255 = 0;
    for (uint8_t e : normal) {
        zeros += e == 0;
        at254 += e == 254;
        at255 += e == 255;
        largest = std::max<int>(largest, e);
    }
    EXPECT_EQ(zeros, 1);
    EXPECT_EQ(largest, 254);
    EXPECT_EQ(at254, 5);
    EXPECT_EQ(at255, 0);

    for (bool invert : {false, true}) {
        auto smallest = tableFor(1, invert);
        EXPECT_EQ(std::count(smallest.begin(), smallest.end(), invert ? 255 : 0), 65536);
    }

    // At scale 4095 the entries below 255 are exactly those with d2 <= 125.
    auto widest = tableFor(4095, false);
    auto widestInverted = tableFor(4095, true);
    int below = 0, zeroWhenInverted = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            int d2 = (first - 128) * (first - 128) + (second - 128) * (second - 128);
            bool isBelow = widest[first * 256 + second] < 255;
            EXPECT_EQ(isBelow, d2 <= 125) << first << ", " << second;
            below += isBelow;
            zeroWhenInverted += widestInverted[first * 256 + second] == 0;
        }
    }
    EXPECT_EQ(below, 401);
    EXPECT_EQ(zeroWhenInverted, 65536 - 401);
}

// At scale 128, 917 entries have a whole nonzero scaled distance; every one comes out one lower,
// and 473 of them would not if the product were rounded to double.
TEST(DemodulatorTable, WholeScaledDistancesFallShortByOne) {
    auto entries = tableFor(128, false);
    const double normaliser = 128.0 / std::sqrt(32768.0);
    int whole = 0, oneLower = 0, roundedToDoubleWouldMiss = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            long d2 = (first - 128L) * (first - 128L) + (second - 128L) * (second - 128L);
            // scaled distance = 128 sqrt(d2) / sqrt(32768) = sqrt(d2 / 2): whole when 2 d2 is a
            // square
            long twice = 2 * d2, root = std::lround(std::sqrt(static_cast<double>(twice)));
            if (d2 == 0 || root * root != twice || root % 2 != 0) continue;
            ++whole;
            long n = root / 2;
            oneLower += entries[first * 256 + second] == n - 1;
            double doubleProduct = std::sqrt(static_cast<double>(d2)) * normaliser;
            roundedToDoubleWouldMiss += static_cast<long>(doubleProduct) == n;
        }
    }
    EXPECT_EQ(whole, 917);
    EXPECT_EQ(oneLower, 917);
    EXPECT_EQ(roundedToDoubleWouldMiss, 473);
}

TEST(DemodulatorTable, EqualsTheExactProductAtEveryScale) {
    // Every scale over one row of distinct distances, and whole tables at a few scales.
    for (int scale = 1; scale <= 4095; ++scale) {
        auto entries = tableFor(static_cast<int16_t>(scale), false);
        for (int first = 0; first <= 128; ++first) {
            for (int second = first; second <= 128; second += 1 + (scale % 3)) {
                ASSERT_EQ(entries[first * 256 + second], oracleEntry(first, second, scale, false))
                    << "scale " << scale << " (" << first << ", " << second << ")";
            }
        }
    }
    for (int scale : {2, 128, 255, 256, 1000, 2896, 4095}) {
        for (bool invert : {false, true}) {
            auto entries = tableFor(static_cast<int16_t>(scale), invert);
            for (int index = 0; index < 65536; ++index) {
                int first = index / 256, second = index % 256;
                ASSERT_EQ(entries[index], oracleEntry(first, second, scale, invert));
                ASSERT_EQ(entries[index], entries[second * 256 + first]) << "symmetric";
            }
        }
    }
}

TEST(DemodulatorTable, BuildPrintsItsLineAroundTheFill) {
    ScriptedConsole console;
    DemodulatorTable table;
    ASSERT_TRUE(buildDemodulatorTable(table, 255, false, console));
    EXPECT_EQ(console.printed, "Initializing demodulator tables...\n");
    EXPECT_EQ(table.at(0, 0), 254);
}

} // namespace

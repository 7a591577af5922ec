#include "products/enhancement.h"

#include <array>
#include <cmath>

#include "apt/apt_format.h"

using images::GreyPicture;

namespace products {

namespace {

using LevelTable = std::array<uint8_t, 256>;

void mapImageWords(GreyPicture& picture, int from, const LevelTable& table) {
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = picture.row(y);
        for (int x = from; x < from + apt::kImageWords; ++x) row[x] = table[row[x]];
    }
}

} // namespace

void equalizeChannels(GreyPicture& aptPicture) {
    for (int from : {apt::kChannelA.image, apt::kChannelB.image}) {
        std::array<long, 256> histogram{};
        for (int y = 0; y < aptPicture.height; ++y) {
            const uint8_t* row = aptPicture.row(y);
            for (int x = from; x < from + apt::kImageWords; ++x) histogram[row[x]]++;
        }
        // Each level goes to the share of words at or below it, the lowest level used to 0.
        long total = 0, lowest = 0;
        for (long count : histogram) total += count;
        for (long count : histogram) {
            if (count > 0) {
                lowest = count;
                break;
            }
        }
        if (total == lowest) continue; // one level only: nothing to spread
        LevelTable table{};
        long below = 0;
        for (std::size_t level = 0; level < 256; ++level) {
            below += histogram[level];
            double share =
                static_cast<double>(below - lowest) / static_cast<double>(total - lowest);
            table[level] = static_cast<uint8_t>(std::lround(std::fmax(share, 0.0) * 255.0));
        }
        mapImageWords(aptPicture, from, table);
    }
}

void applyGamma(GreyPicture& aptPicture, double gamma) {
    LevelTable table{};
    for (std::size_t level = 0; level < 256; ++level) {
        table[level] = static_cast<uint8_t>(
            std::lround(255.0 * std::pow(static_cast<double>(level) / 255.0, 1.0 / gamma)));
    }
    for (int from : {apt::kChannelA.image, apt::kChannelB.image})
        mapImageWords(aptPicture, from, table);
}

} // namespace products

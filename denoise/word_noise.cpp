#include "denoise/word_noise.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "apt/apt_format.h"

using images::GreyPicture;

namespace denoise {

namespace {

constexpr int kEdgeWords = 4; // left out at each side of a space: the sync and picture bleed in
constexpr int kSpreadWords = apt::kSpaceWords - 2 * kEdgeWords;
// The median absolute deviation of a Gaussian is 0.6745 of its standard deviation.
constexpr double kMadToSigma = 1.0 / 0.6745;

// The words are bytes, so every median here is read off a count of each level: the level of
// rank n / 2 (counting from 0) of n values, the upper one of the middle two when n is even.
// `from` is a level that no value is below.
int levelOfRank(const std::array<uint32_t, 256>& counts, uint64_t rank, int from = 0) {
    uint64_t below = 0;
    for (int level = from; level < 255; ++level) {
        below += counts[static_cast<std::size_t>(level)];
        if (below > rank) return level;
    }
    return 255;
}

// The median absolute deviation of one space's words, in whole grey levels; `counts` is all
// zero before and after.
int spaceSpread(const uint8_t* words, std::array<uint32_t, 256>& counts) {
    int lowest = 255;
    for (int i = 0; i < kSpreadWords; ++i) {
        ++counts[words[i]];
        lowest = std::min(lowest, static_cast<int>(words[i]));
    }
    constexpr uint32_t rank = kSpreadWords / 2;
    const int median = levelOfRank(counts, rank, lowest);
    // The words within d of the median are those of the levels median - d ... median + d.
    uint32_t within = counts[static_cast<std::size_t>(median)];
    int d = 0;
    while (within <= rank) {
        ++d;
        if (median - d >= 0) within += counts[static_cast<std::size_t>(median - d)];
        if (median + d <= 255) within += counts[static_cast<std::size_t>(median + d)];
    }
    for (int i = 0; i < kSpreadWords; ++i) counts[words[i]] = 0;
    return d;
}

} // namespace

std::optional<double> wordNoise(const GreyPicture& aptPicture) {
    if (aptPicture.width != apt::kWordsPerLine || aptPicture.height == 0) return std::nullopt;
    std::array<uint32_t, 256> words{}, spreads{};
    for (int y = 0; y < aptPicture.height; ++y)
        for (int space : {apt::kChannelA.space, apt::kChannelB.space})
            ++spreads[static_cast<std::size_t>(
                spaceSpread(aptPicture.row(y) + space + kEdgeWords, words))];
    const uint64_t lines = static_cast<uint64_t>(aptPicture.height) * 2;
    return levelOfRank(spreads, lines / 2) * kMadToSigma;
}

} // namespace denoise

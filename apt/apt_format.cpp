#include "apt/apt_format.h"

#include <algorithm>

namespace apt {

namespace {

std::array<uint8_t, kSyncWords> makeSync(int whiteWords, int blackWords, int cycles) {
    std::array<uint8_t, kSyncWords> words{};
    words.fill(kBlack);
    int at = 4;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        std::fill_n(words.begin() + at, whiteWords, kWhite);
        at += whiteWords + blackWords;
    }
    return words;
}

// A minute marker whitens the spaces for two lines of every 120 (one minute).
bool isMinuteMarker(long line) { return line % 120 < 2; }

} // namespace

const std::array<uint8_t, kSyncWords>& syncAWords() {
    static const std::array<uint8_t, kSyncWords> words = makeSync(2, 2, 7);
    return words;
}

const std::array<uint8_t, kSyncWords>& syncBWords() {
    static const std::array<uint8_t, kSyncWords> words = makeSync(3, 2, 7);
    return words;
}

int wedgeOfLine(long line) { return static_cast<int>(line % kFrameLines) / kWedgeLines + 1; }

uint8_t wedgeLevel(int wedge, Channel channel) {
    if (wedge >= 1 && wedge <= kBrightnessWedges) return static_cast<uint8_t>(255 * wedge / 8);
    // Wedges 10..16: four thermistor temperatures, the patch temperature, the back scan and the
    // channel id, which repeats the level of wedge 2 for channel A and wedge 4 for B.
    switch (wedge) {
    case 10: return 104;
    case 11: return 106;
    case 12: return 103;
    case 13: return 105;
    case 14: return 90;
    case 15: return channel == Channel::A ? 40 : 180;
    case 16: return wedgeLevel(channel == Channel::A ? 2 : 4, channel);
    default: return 0; // wedge 9: zero modulation
    }
}

void composeLine(std::span<uint8_t, kWordsPerLine> words, long line,
                 std::span<const uint8_t, kImageWords> imageA,
                 std::span<const uint8_t, kImageWords> imageB) {
    uint8_t space = isMinuteMarker(line) ? kWhite : kBlack;
    int wedge = wedgeOfLine(line);
    auto fillChannel = [&](const ChannelLayout& at, const std::array<uint8_t, kSyncWords>& sync,
                           std::span<const uint8_t, kImageWords> image, Channel channel) {
        std::copy(sync.begin(), sync.end(), words.begin() + at.sync);
        std::fill_n(words.begin() + at.space, kSpaceWords, space);
        std::copy(image.begin(), image.end(), words.begin() + at.image);
        std::fill_n(words.begin() + at.telemetry, kTelemetryWords, wedgeLevel(wedge, channel));
    };
    fillChannel(kChannelA, syncAWords(), imageA, Channel::A);
    fillChannel(kChannelB, syncBWords(), imageB, Channel::B);
}

} // namespace apt

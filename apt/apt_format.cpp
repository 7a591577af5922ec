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

uint8_t wedgeLevel(int wedge) {
    if (wedge >= 1 && wedge <= kBrightnessWedges) return static_cast<uint8_t>(255 * wedge / 8);
    return kBlack; // wedge 9: zero modulation
}

TelemetryLevels staircaseLevels() {
    TelemetryLevels levels;
    for (int wedge = 1; wedge <= kZeroModulationWedge; ++wedge)
        levels.wedges[static_cast<std::size_t>(wedge - 1)] = wedgeLevel(wedge);
    return levels;
}

void composeLine(std::span<uint8_t, kWordsPerLine> words, long line,
                 std::span<const uint8_t, kImageWords> imageA,
                 std::span<const uint8_t, kImageWords> imageB,
                 const std::array<TelemetryLevels, 2>& telemetry) {
    auto wedge = static_cast<std::size_t>(wedgeOfLine(line) - 1);
    auto fillChannel = [&](const ChannelLayout& at, const std::array<uint8_t, kSyncWords>& sync,
                           std::span<const uint8_t, kImageWords> image,
                           const TelemetryLevels& levels) {
        uint8_t marker = levels.space > 127 ? kBlack : kWhite;
        std::copy(sync.begin(), sync.end(), words.begin() + at.sync);
        std::fill_n(words.begin() + at.space, kSpaceWords,
                    isMinuteMarker(line) ? marker : levels.space);
        std::copy(image.begin(), image.end(), words.begin() + at.image);
        std::fill_n(words.begin() + at.telemetry, kTelemetryWords, levels.wedges[wedge]);
    };
    fillChannel(kChannelA, syncAWords(), imageA, telemetry[0]);
    fillChannel(kChannelB, syncBWords(), imageB, telemetry[1]);
}

} // namespace apt

#pragma once

#include <array>
#include <cstdint>
#include <span>

// The APT line: 2080 eight-bit words sent at 4160 words a second, two lines a second. Each half
// carries one channel: its sync, a space, the picture and a telemetry wedge.
namespace apt {

inline constexpr int kWordsPerLine = 2080;
inline constexpr double kWordsPerSecond = 4160.0;
inline constexpr double kLinesPerSecond = 2.0;
inline constexpr double kSubcarrierHz = 2400.0;
inline constexpr double kModulationIndex = 0.87;

// The rate at which tulma's pair demodulator works: the subcarrier moves a quarter cycle from
// one sample to the next, and every sample gives one pixel, so a line is 4800 pixels.
inline constexpr double kSampleRate = 9600.0;
inline constexpr int kSamplesPerLine = 4800;
static_assert(kSamplesPerLine == kSampleRate / kLinesPerSecond);

inline constexpr int kSyncWords = 39;
inline constexpr int kSpaceWords = 47;
inline constexpr int kImageWords = 909;
inline constexpr int kTelemetryWords = 45;
inline constexpr int kChannelWords = kSyncWords + kSpaceWords + kImageWords + kTelemetryWords;

static_assert(2 * kChannelWords == kWordsPerLine);

// Where each part of a channel starts within the line: each follows the one before it.
struct ChannelLayout {
    int sync;
    int space;
    int image;
    int telemetry;
};
constexpr ChannelLayout channelStartingAt(int sync) {
    return {sync, sync + kSyncWords, sync + kSyncWords + kSpaceWords,
            sync + kSyncWords + kSpaceWords + kImageWords};
}
inline constexpr ChannelLayout kChannelA = channelStartingAt(0);
inline constexpr ChannelLayout kChannelB = channelStartingAt(kChannelWords);

inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kWhite = 255;

// Sync A: a 1040 Hz square wave, seven cycles of two white and two black words after four
// black ones, seven black words after. Sync B: seven 832 Hz pulses of three white and two black
// words after four black ones.
const std::array<uint8_t, kSyncWords>& syncAWords();
const std::array<uint8_t, kSyncWords>& syncBWords();

// Telemetry frames: 128 lines, 16 wedges of 8 lines each.
inline constexpr int kFrameLines = 128;
inline constexpr int kWedgeLines = 8;
inline constexpr int kWedgesPerFrame = 16;
// Wedges 1..8 step from 1/8 to 8/8 of full brightness, wedge 9 is zero modulation.
inline constexpr int kBrightnessWedges = 8;
inline constexpr int kZeroModulationWedge = 9;

enum class Channel { A, B };

// The word level of wedge 1..9, the same in every channel and on every satellite.
uint8_t wedgeLevel(int wedge);

// What a channel's telemetry and space words carry: wedges 1..9 are the staircase, 10..13 the
// four black-body thermometers, 14 the patch temperature, 15 the back scan and 16 the channel's
// identity; the space words show the channel's view of space. Everything past wedge 9 depends
// on the satellite, the sensor and the instrument's state.
struct TelemetryLevels {
    std::array<uint8_t, kWedgesPerFrame> wedges{}; // wedge 1 at index 0
    uint8_t space = kBlack;
};

// Levels with wedges 1..9 filled in and the rest black.
TelemetryLevels staircaseLevels();

// The wedge (1..16) that line `line` of the transmission carries, frames starting at line 0.
int wedgeOfLine(long line);

// The amplitude of the subcarrier for a word: full at white, 1 - index at black.
inline double wordAmplitude(double word) { return 1.0 - kModulationIndex * (1.0 - word / 255.0); }

// One line of words: `imageA` and `imageB` hold 909 words each; `line` decides the telemetry
// wedge and the minute markers in the spaces, which stand out from the space's own level.
void composeLine(std::span<uint8_t, kWordsPerLine> words, long line,
                 std::span<const uint8_t, kImageWords> imageA,
                 std::span<const uint8_t, kImageWords> imageB,
                 const std::array<TelemetryLevels, 2>& telemetry);

} // namespace apt

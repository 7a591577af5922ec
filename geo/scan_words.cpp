#include "geo/scan_words.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace geo {
namespace {

// The nine zones across the scan: how many words each holds and how many samples a word takes.
struct Zone {
    int words;
    double step;
};
constexpr std::array<Zone, 9> kZones{{
    {121, 1.0},
    {62, 1.5},
    {83, 2.0},
    {110, 3.0},
    {157, 4.0},
    {110, 3.0},
    {83, 2.0},
    {62, 1.5},
    {121, 1.0},
}};

constexpr bool zonesCoverTheScan() {
    int words = 0;
    double samples = 0.0;
    for (Zone zone : kZones) {
        words += zone.words;
        samples += zone.words * zone.step;
    }
    return words == kChannelWords && samples == kScanSamples;
}
static_assert(zonesCoverTheScan());

constexpr double kHalfScan = (kScanSamples - 1) / 2.0; // 1023.5, the sample under the satellite

// Each word's centre: its samples run from its first on by the zone's step, and it stands for
// their middle.
using Centres = std::array<double, kChannelWords>;
constexpr Centres wordCentres() {
    Centres centres{};
    int word = 0;
    double first = 0.0;
    for (Zone zone : kZones) {
        for (int i = 0; i < zone.words; ++i, ++word) {
            centres[static_cast<std::size_t>(word)] =
                first + i * zone.step + (zone.step - 1.0) / 2.0;
        }
        first += zone.words * zone.step;
    }
    return centres;
}
constexpr Centres kCentres = wordCentres();
static_assert(kCentres[0] == 0.0 && kCentres[kChannelWords - 1] == kScanSamples - 1);
static_assert(kCentres[kMiddleWord] == kHalfScan);

} // namespace

// Between two words' centres the sample moves in proportion; past the ends, by one sample a
// word, as the end zones take every sample.
double sampleOfWord(double word) {
    if (word <= 0.0) return word;
    if (word >= kChannelWords - 1) return kCentres.back() + (word - (kChannelWords - 1));
    auto below = static_cast<std::size_t>(word); // positive here: its floor
    double fraction = word - static_cast<double>(below);
    if (fraction == 0.0) return kCentres[below];
    return kCentres[below] + fraction * (kCentres[below + 1] - kCentres[below]);
}

double wordOfSample(double sample) {
    if (sample <= 0.0) return sample;
    if (sample >= kCentres.back()) return (kChannelWords - 1) + (sample - kCentres.back());
    auto above = static_cast<std::size_t>(
        std::upper_bound(kCentres.begin(), kCentres.end(), sample) - kCentres.begin());
    std::size_t below = above - 1;
    return static_cast<double>(below) +
           (sample - kCentres[below]) / (kCentres[above] - kCentres[below]);
}

double scanAngleOfSample(double sample) {
    constexpr double kHalfAngle = kScanHalfAngleDegrees * std::numbers::pi / 180.0;
    return (1.0 - sample / kHalfScan) * kHalfAngle;
}

double sampleOfScanAngle(double angle) {
    constexpr double kHalfAngle = kScanHalfAngleDegrees * std::numbers::pi / 180.0;
    return (1.0 - angle / kHalfAngle) * kHalfScan;
}

} // namespace geo

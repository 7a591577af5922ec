#pragma once

// Where each of a channel's 909 picture words looks. AVHRR sweeps +-55.37 degrees across the
// track in 2048 samples, one every 25 microseconds; APT keeps 909 of them a channel, taking
// every sample at the scan's ends and every 4th under the satellite, in nine zones.
namespace geo {

inline constexpr int kScanSamples = 2048;
inline constexpr int kChannelWords = 909;
inline constexpr int kMiddleWord = 454;
inline constexpr double kScanHalfAngleDegrees = 55.37;
inline constexpr double kSampleSeconds = 25e-6;

// The word's centre as a position among the scan's samples, 0 (first) to 2047 (last), 1023.5
// under the satellite: the middle of the samples it stands for. Fractional words fall between.
double sampleOfWord(double word);
// The inverse: the (fractional) word whose centre is at `sample`.
double wordOfSample(double sample);

// The scan angle of a sample (radians): positive to the satellite's right, where the scan
// starts, 0 under it.
double scanAngleOfSample(double sample);
double sampleOfScanAngle(double angle);

} // namespace geo

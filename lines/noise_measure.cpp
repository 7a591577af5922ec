#include "lines/noise_measure.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "apt/apt_format.h"

namespace lines {

namespace {

constexpr int kEdgeWords = 3; // words left out at either end of a space

// The spread of the stream over a space that begins `word` words after the sync.
std::optional<double> spaceVariance(const PixelStretch& stream, double syncPosition,
                                    double wordWidth, int word) {
    auto from =
        static_cast<long>(std::ceil(syncPosition + (word + kEdgeWords) * wordWidth)) - stream.first;
    auto to = static_cast<long>(
                  std::floor(syncPosition + (word + apt::kSpaceWords - kEdgeWords) * wordWidth)) -
              stream.first;
    if (from < 0 || to > static_cast<long>(stream.pixels.size()) || to - from < 2)
        return std::nullopt;
    double sum = 0, squares = 0;
    for (long i = from; i < to; ++i) {
        double p = stream.pixels[static_cast<std::size_t>(i)];
        sum += p, squares += p * p;
    }
    auto n = static_cast<double>(to - from);
    return (squares - sum * sum / n) / (n - 1);
}

double median(std::vector<double>& values) {
    auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

LineNoise measureNoise(const SyncCorrelator& correlator, const PixelStretch& stream,
                       double syncPosition) {
    auto a = spaceVariance(stream, syncPosition, correlator.wordWidth, apt::kChannelA.space);
    auto b = spaceVariance(stream, syncPosition, correlator.wordWidth, apt::kChannelB.space);
    double at = syncPosition - static_cast<double>(stream.first);
    if (!a || !b || at < 0 ||
        at + correlator.length + 1 > static_cast<double>(stream.pixels.size()))
        return {};
    // The noise adds the same spread to both spaces, so the quieter one shows it: the other may
    // carry more than noise (a white space clipped by an overdriven receiver, a minute marker).
    return {std::min(*a, *b), swingAt(correlator, stream.pixels, at), true};
}

std::optional<double> relativeNoise(std::span<const LineNoise> lines) {
    std::vector<double> variances, swings;
    variances.reserve(lines.size());
    swings.reserve(lines.size());
    for (const LineNoise& l : lines) {
        if (!l.measured) continue;
        variances.push_back(l.spaceVariance);
        swings.push_back(l.swing);
    }
    if (variances.empty()) return std::nullopt;
    double swing = median(swings);
    if (swing <= 0) return std::nullopt;
    return std::sqrt(std::max(0.0, median(variances))) / swing;
}

double wordSmoothing(std::optional<double> noise, double wordWidth) {
    // Below the floor the spread is the picture's own; above it the best spread grows about in
    // step with the noise (at 10 dB 0.14 gives 1.6 pixels).
    constexpr double kFloor = 0.035, kWordsPerNoise = 6.0;
    if (!noise) return wordWidth;
    return wordWidth * std::clamp(kWordsPerNoise * (*noise - kFloor), 0.0, 1.0);
}

} // namespace lines

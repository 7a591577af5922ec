#include "png/line_period.h"

#include <algorithm>
#include <cmath>

namespace {

// The mean product of the stream with itself `lag` later, over the part where both exist.
double autocorrelation(const std::vector<double>& values, long lag) {
    double sum = 0;
    long count = static_cast<long>(values.size()) - lag;
    for (long i = 0; i < count; ++i) sum += values[static_cast<std::size_t>(i)] * values[static_cast<std::size_t>(i + lag)];
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

std::vector<double> withoutMean(std::span<const uint8_t> pixels, long length) {
    double mean = 0;
    for (long i = 0; i < length; ++i) mean += pixels[static_cast<std::size_t>(i)];
    mean /= static_cast<double>(length);
    std::vector<double> values(static_cast<std::size_t>(length));
    for (long i = 0; i < length; ++i) values[static_cast<std::size_t>(i)] = pixels[static_cast<std::size_t>(i)] - mean;
    return values;
}

} // namespace

std::optional<double> findLinePeriod(std::span<const uint8_t> pixels, const PeriodSearch& search) {
    long length = std::min<long>(static_cast<long>(pixels.size()), search.longestStretch);
    long lowest = static_cast<long>(std::floor(search.nominal * search.lowest));
    long highest = std::min<long>(static_cast<long>(std::ceil(search.nominal * search.highest)), length / 2);
    if (highest < lowest) return std::nullopt;
    std::vector<double> values = withoutMean(pixels, length);

    // First over a stream four times shorter (each value the mean of four), then at full
    // resolution around the best lag found there.
    constexpr long kShrink = 4;
    std::vector<double> shrunk(values.size() / kShrink);
    for (std::size_t i = 0; i < shrunk.size(); ++i) {
        shrunk[i] = (values[kShrink * i] + values[kShrink * i + 1] + values[kShrink * i + 2] + values[kShrink * i + 3]) / kShrink;
    }
    long bestShrunk = lowest / kShrink;
    double bestValue = -1e300;
    for (long lag = lowest / kShrink; lag <= highest / kShrink; ++lag) {
        double value = autocorrelation(shrunk, lag);
        if (value > bestValue) bestValue = value, bestShrunk = lag;
    }
    if (bestValue <= 0) return std::nullopt;
    long from = std::max(lowest, bestShrunk * kShrink - 2 * kShrink);
    long to = std::min(highest, bestShrunk * kShrink + 2 * kShrink);
    std::vector<double> fine(static_cast<std::size_t>(to - from + 1));
    for (long lag = from; lag <= to; ++lag) fine[static_cast<std::size_t>(lag - from)] = autocorrelation(values, lag);
    auto best = static_cast<long>(std::max_element(fine.begin(), fine.end()) - fine.begin());
    double offset = 0;
    if (best > 0 && best + 1 < static_cast<long>(fine.size())) {
        // The vertex of the parabola through the peak and its neighbours.
        double left = fine[static_cast<std::size_t>(best - 1)], centre = fine[static_cast<std::size_t>(best)], right = fine[static_cast<std::size_t>(best + 1)];
        double curvature = left - 2 * centre + right;
        if (curvature < 0) offset = 0.5 * (left - right) / curvature;
    }
    return static_cast<double>(from + best) + offset;
}

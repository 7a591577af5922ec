#include "lines/sync_search.h"

#include <algorithm>
#include <array>
#include <cmath>

SyncLine lookNear(const SyncCorrelator& correlator, const PixelStretch& stream, long line, double expected,
                  const SyncSearch& search) {
    SyncLine result{line, expected, -1, false};
    double local = expected - static_cast<double>(stream.first);
    long last = static_cast<long>(stream.pixels.size()) - correlator.length;
    long from = std::max(0L, static_cast<long>(std::floor(local - search.searchRadius)));
    long to = std::min(last, static_cast<long>(std::ceil(local + search.searchRadius)));
    if (from > to) return result;
    long best = from;
    double bestWhole = -2;
    for (long i = from; i <= to; ++i) {
        double score = scoreAt(correlator, stream.pixels, static_cast<double>(i));
        if (score > bestWhole) bestWhole = score, best = i;
    }
    constexpr int kSteps = SyncCorrelator::kSteps;
    std::array<double, 2 * kSteps + 1> fine{};
    for (int step = -kSteps; step <= kSteps; ++step) {
        fine[static_cast<std::size_t>(step + kSteps)] =
            scoreAt(correlator, stream.pixels, static_cast<double>(best) + static_cast<double>(step) / kSteps);
    }
    auto top = static_cast<int>(std::max_element(fine.begin(), fine.end()) - fine.begin());
    double bestScore = fine[static_cast<std::size_t>(top)];
    double bestPosition = static_cast<double>(best) + static_cast<double>(top - kSteps) / kSteps;
    if (top > 0 && top < 2 * kSteps) {
        double left = fine[static_cast<std::size_t>(top - 1)], right = fine[static_cast<std::size_t>(top + 1)];
        double curvature = left - 2 * bestScore + right;
        if (curvature < 0) bestPosition += 0.5 * (left - right) / curvature / kSteps;
    }
    result.score = bestScore;
    if (bestScore >= search.threshold && std::abs(bestPosition - local) <= search.searchRadius) {
        result.position = bestPosition + static_cast<double>(stream.first);
        result.found = true;
    }
    return result;
}

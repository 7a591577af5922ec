#include "lines/sync_search.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "lines/peak_vertex.h"

namespace lines {

SyncLine lookNear(const SyncCorrelator& correlator, const PixelStretch& stream, long line,
                  double expected, const SyncSearch& search) {
    SyncLine result{line, expected, -1, false};
    double local = expected - static_cast<double>(stream.first);
    long last = static_cast<long>(stream.pixels.size()) - correlator.length;
    long from = std::max(0L, static_cast<long>(std::floor(local - search.searchRadius)));
    long to = std::min(last, static_cast<long>(std::ceil(local + search.searchRadius)));
    if (from > to) return result;
    long best = from;
    double bestWhole = -2;
    std::array<double, 64> whole{};
    for (long begin = from; begin <= to; begin += static_cast<long>(whole.size())) {
        auto count =
            static_cast<std::size_t>(std::min(static_cast<long>(whole.size()), to + 1 - begin));
        scoreWholePositions(correlator, stream.pixels, begin,
                            std::span<double>(whole.data(), count));
        for (std::size_t k = 0; k < count; ++k) {
            if (whole[k] > bestWhole) bestWhole = whole[k], best = begin + static_cast<long>(k);
        }
    }
    constexpr int kSteps = SyncCorrelator::kSteps;
    std::array<double, 2 * kSteps + 1> fine{};
    scoreSixteenthsAround(correlator, stream.pixels, best, fine);
    auto top = static_cast<int>(std::max_element(fine.begin(), fine.end()) - fine.begin());
    double bestScore = fine[static_cast<std::size_t>(top)];
    double bestPosition = static_cast<double>(best) + static_cast<double>(top - kSteps) / kSteps;
    bestPosition += vertexOffset(fine, static_cast<std::size_t>(top)) / kSteps;
    result.score = bestScore;
    if (bestScore >= search.threshold && std::abs(bestPosition - local) <= search.searchRadius) {
        result.position = bestPosition + static_cast<double>(stream.first);
        result.found = true;
    }
    return result;
}

} // namespace lines

#include "png/straightening.h"

#include <algorithm>

namespace {

constexpr long kNeighbours = 1; // lines on either side whose syncs count

} // namespace

std::vector<double> straightLineStarts(const SyncFit& fit) {
    std::vector<double> starts;
    starts.reserve(fit.lines.size());
    auto count = static_cast<long>(fit.lines.size());
    for (long i = 0; i < count; ++i) {
        std::vector<double> residuals;
        // At the first and last lines the window keeps its width, moved inwards.
        long from = std::max(0L, std::min(i - kNeighbours, count - 1 - 2 * kNeighbours));
        long to = std::min(count - 1, from + 2 * kNeighbours);
        for (long j = from; j <= to; ++j) {
            const SyncLine& near = fit.lines[static_cast<std::size_t>(j)];
            if (near.found) residuals.push_back(near.position - fit.expected(near.line));
        }
        double shift = 0;
        if (!residuals.empty()) {
            std::sort(residuals.begin(), residuals.end());
            std::size_t middle = residuals.size() / 2;
            shift = residuals.size() % 2 ? residuals[middle] : 0.5 * (residuals[middle - 1] + residuals[middle]);
        }
        starts.push_back(fit.expected(fit.lines[static_cast<std::size_t>(i)].line) + shift);
    }
    return starts;
}

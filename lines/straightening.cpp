#include "lines/straightening.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lines/line_fit.h"

namespace lines {

namespace {

constexpr long kNeighbours = 1; // lines on either side whose syncs count

} // namespace

SyncCourse courseNear(std::span<const SyncLine> known, long line, const SyncCourse& fallback,
                      const CourseReach& reach) {
    if (known.empty()) return fallback;
    long first = known.front().line, count = static_cast<long>(known.size());
    // Least squares of the found syncs' distance from the fallback course against their line,
    // both counted from `line`, so that the figures stay small on long streams.
    linefit::LineSums sums;
    for (long span = reach.lines;; span *= 2) {
        long from = std::max(0L, line - span - first),
             to = std::min(count - 1, line + span - first);
        sums = {};
        for (long i = from; i <= to; ++i) {
            const SyncLine& l = known[static_cast<std::size_t>(i)];
            if (!l.found) continue;
            auto x = static_cast<double>(l.line - line);
            sums.add(x, l.position - fallback.at(static_cast<double>(l.line)));
        }
        if (sums.n >= static_cast<double>(reach.leastFound) || (from == 0 && to == count - 1))
            break;
    }
    // A slope from a few syncs, a noisy one among them, would lead the course astray within a
    // few lines: below the least number found, only the place is taken from them.
    double slope = sums.n >= static_cast<double>(reach.leastFound) ? sums.slope() : 0.0;
    double shift = sums.offset(slope);
    double period = fallback.period + slope;
    double here = fallback.at(static_cast<double>(line)) + shift;
    return {here - period * static_cast<double>(line), period};
}

double straightStart(std::span<const SyncLine> known, std::size_t index, const SyncCourse& course) {
    auto count = static_cast<long>(known.size()), at = static_cast<long>(index);
    long from = std::max(0L, std::min(at - kNeighbours, count - 1 - 2 * kNeighbours));
    long to = std::min(count - 1, from + 2 * kNeighbours);
    std::vector<double> moved;
    double line = static_cast<double>(known[index].line);
    for (long j = from; j <= to; ++j) {
        const SyncLine& near = known[static_cast<std::size_t>(j)];
        if (near.found)
            moved.push_back(near.position -
                            course.period * (static_cast<double>(near.line) - line));
    }
    if (moved.empty()) return course.at(line);
    std::sort(moved.begin(), moved.end());
    std::size_t middle = moved.size() / 2;
    return moved.size() % 2 ? moved[middle] : 0.5 * (moved[middle - 1] + moved[middle]);
}

} // namespace lines

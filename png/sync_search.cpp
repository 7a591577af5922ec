#include "png/sync_search.h"

#include <algorithm>
#include <cmath>

#include "png/sync_correlator.h"

namespace {

struct Candidate {
    double position;
    double score;
};

// The best whole position in every stretch of one period: most are the syncs, some are noise.
std::vector<Candidate> bestPerStretch(const std::vector<float>& scores, double period, double threshold) {
    std::vector<Candidate> candidates;
    for (double from = 0; from < static_cast<double>(scores.size()); from += period) {
        auto begin = static_cast<std::size_t>(from);
        auto end = std::min(scores.size(), static_cast<std::size_t>(from + period));
        if (begin >= end) break;
        auto best = std::max_element(scores.begin() + static_cast<long>(begin), scores.begin() + static_cast<long>(end));
        if (*best >= threshold) candidates.push_back({static_cast<double>(best - scores.begin()), *best});
    }
    return candidates;
}

struct Line {
    double offset;
    double period;
};

// The straight line through most candidates: every slope near the rough period is tried, and
// for each the candidates are counted by where they put line 0. The slopes are tried finely
// enough that over the whole stream a slope between two tried ones strays by under a pixel.
std::optional<Line> voteForLine(const std::vector<Candidate>& candidates, double roughPeriod,
                                double streamLines) {
    if (candidates.size() < 3) return std::nullopt;
    constexpr double kBin = 4.0;
    double step = std::min(0.05, 1.0 / std::max(1.0, streamLines));
    long bestCount = 0;
    Line best{0, roughPeriod};
    std::vector<long> bins(static_cast<std::size_t>(roughPeriod / kBin) + 4);
    for (double drift = -3.0; drift <= 3.0 + 1e-9; drift += step) {
        double period = roughPeriod + drift;
        std::fill(bins.begin(), bins.end(), 0);
        for (const Candidate& c : candidates) bins[static_cast<std::size_t>(std::fmod(c.position, period) / kBin)]++;
        for (std::size_t bin = 0; bin + 1 < bins.size(); ++bin) {
            long pair = bins[bin] + bins[bin + 1];
            if (pair > bestCount) {
                bestCount = pair;
                best = {(static_cast<double>(bin) + 1.0) * kBin, period};
            }
        }
    }
    if (bestCount < 3) return std::nullopt;
    return best;
}

// Least squares through (line, position) of the found lines.
std::optional<Line> fitLine(const std::vector<SyncLine>& lines) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const SyncLine& l : lines) {
        if (!l.found) continue;
        auto x = static_cast<double>(l.line);
        n += 1, sx += x, sy += l.position, sxx += x * x, sxy += x * l.position;
    }
    double determinant = n * sxx - sx * sx;
    if (n < 3 || std::abs(determinant) < 1e-9) return std::nullopt;
    double period = (n * sxy - sx * sy) / determinant;
    return Line{(sy - period * sx) / n, period};
}

// The sync nearest `expected`: the best whole position within the radius, then the best
// fraction of a pixel around it.
SyncLine lookNear(const SyncCorrelator& correlator, const std::vector<float>& scores, long line,
                  double expected, const SyncSearch& search) {
    SyncLine result{line, expected, -1, false};
    long from = std::max(0L, static_cast<long>(std::floor(expected - search.searchRadius)));
    long to = std::min(static_cast<long>(scores.size()) - 1, static_cast<long>(std::ceil(expected + search.searchRadius)));
    if (from > to) return result;
    long best = from;
    for (long i = from; i <= to; ++i) if (scores[static_cast<std::size_t>(i)] > scores[static_cast<std::size_t>(best)]) best = i;
    constexpr int kSteps = 16;
    double bestScore = -2, bestPosition = static_cast<double>(best);
    std::vector<double> fine(2 * kSteps + 1);
    for (int step = -kSteps; step <= kSteps; ++step) {
        double position = static_cast<double>(best) + static_cast<double>(step) / kSteps;
        fine[static_cast<std::size_t>(step + kSteps)] = scoreAt(correlator, position);
    }
    auto top = static_cast<int>(std::max_element(fine.begin(), fine.end()) - fine.begin());
    bestScore = fine[static_cast<std::size_t>(top)];
    bestPosition = static_cast<double>(best) + static_cast<double>(top - kSteps) / kSteps;
    if (top > 0 && top < 2 * kSteps) {
        double left = fine[static_cast<std::size_t>(top - 1)], right = fine[static_cast<std::size_t>(top + 1)];
        double curvature = left - 2 * bestScore + right;
        if (curvature < 0) bestPosition += 0.5 * (left - right) / curvature / kSteps;
    }
    result.score = bestScore;
    if (bestScore >= search.threshold && std::abs(bestPosition - expected) <= search.searchRadius) {
        result.position = bestPosition;
        result.found = true;
    }
    return result;
}

} // namespace

std::optional<SyncFit> findSyncs(std::span<const uint8_t> pixels, double roughPeriod, const SyncSearch& search) {
    SyncCorrelator correlator = makeSyncCorrelator(pixels, roughPeriod);
    std::vector<float> scores = scoreEveryPosition(correlator);
    auto line = voteForLine(bestPerStretch(scores, roughPeriod, search.candidateThreshold), roughPeriod,
                            static_cast<double>(pixels.size()) / roughPeriod);
    if (!line) return std::nullopt;

    auto length = static_cast<double>(pixels.size());
    SyncFit fit;
    // Each pass looks for the syncs where the line expects them, keeps those close to it and
    // fits the line again; the first pass sees a wide band, so that a rough period will do.
    for (int pass = 0; pass < 4; ++pass) {
        SyncSearch near = search;
        if (pass == 0) near.searchRadius = std::max(search.searchRadius, 8.0);
        long first = static_cast<long>(std::ceil((-0.5 - line->offset) / line->period));
        long last = static_cast<long>(std::floor((length + 0.5 - line->offset) / line->period)) - 1;
        std::vector<SyncLine> lines;
        for (long l = first; l <= last; ++l) {
            double expected = line->offset + line->period * static_cast<double>(l);
            SyncLine seen = lookNear(correlator, scores, l, expected, near);
            double allowed = pass == 0 ? near.searchRadius : search.tolerance;
            if (seen.found && std::abs(seen.position - expected) > allowed) seen.found = false;
            lines.push_back(seen);
        }
        auto refitted = fitLine(lines);
        if (!refitted) return std::nullopt;
        line = refitted;
        fit.lines = std::move(lines);
    }
    fit.offset = line->offset;
    fit.period = line->period;
    fit.found = 0;
    for (SyncLine& l : fit.lines) {
        if (l.found && std::abs(l.position - fit.expected(l.line)) > search.tolerance) l.found = false;
        if (!l.found) l.position = fit.expected(l.line);
        fit.found += l.found ? 1 : 0;
    }
    if (fit.found < 3 || static_cast<double>(fit.found) < search.leastShare * static_cast<double>(fit.lines.size())) {
        return std::nullopt;
    }
    // Renumber so that the first whole line is line 0.
    long shift = fit.lines.empty() ? 0 : fit.lines.front().line;
    fit.offset = fit.expected(shift);
    for (SyncLine& l : fit.lines) l.line -= shift;
    return fit;
}

#include "lines/sync_lock.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "lines/line_fit.h"
#include "threads/thread_team.h"

namespace lines {

namespace {

struct Candidate {
    double position;
    double score;
};

// The best whole position in every stretch of one period: most are the syncs, some are noise.
// Each stretch is scored on its own, so that only a period's scores are held (by each helper).
std::vector<Candidate> bestPerStretch(const SyncCorrelator& correlator,
                                      std::span<const uint8_t> pixels, double period,
                                      double threshold, threads::ThreadTeam& helpers) {
    std::vector<Candidate> candidates;
    long positions = static_cast<long>(pixels.size()) - correlator.length + 1;
    if (positions <= 0) return candidates;
    auto count = static_cast<std::size_t>(positions);
    struct Stretch {
        std::size_t begin, end;
        std::optional<Candidate> best;
    };
    std::vector<Stretch> stretches;
    for (double from = 0; from < static_cast<double>(count); from += period) {
        auto begin = static_cast<std::size_t>(from);
        auto end = std::min(count, static_cast<std::size_t>(from + period));
        if (begin >= end) break;
        stretches.push_back({begin, end, std::nullopt});
    }
    helpers.run(stretches.size(), [&](std::size_t first, std::size_t last, unsigned) {
        std::vector<float> scores;
        for (std::size_t k = first; k < last; ++k) {
            Stretch& stretch = stretches[k];
            scores.resize(stretch.end - stretch.begin);
            scoreEveryPosition(
                correlator,
                pixels.subspan(stretch.begin, stretch.end - stretch.begin +
                                                  static_cast<std::size_t>(correlator.length) - 1),
                scores);
            auto best = std::max_element(scores.begin(), scores.end());
            if (*best >= threshold)
                stretch.best = {static_cast<double>(stretch.begin) +
                                    static_cast<double>(best - scores.begin()),
                                *best};
        }
    });
    for (const Stretch& stretch : stretches) {
        if (stretch.best) candidates.push_back(*stretch.best);
    }
    return candidates;
}

// The most candidates that one course of a tried slope puts together (the pair of neighbouring
// bins of line 0's place that holds most), and that course: the first of the tried slopes that
// gives most, and its first pair where several pairs do.
struct Vote {
    long count = 0;
    SyncCourse course;
};

Vote voteOver(const std::vector<Candidate>& candidates, double roughPeriod,
              std::span<const double> drifts) {
    constexpr double kBin = 4.0;
    Vote best{0, {0, roughPeriod}};
    std::vector<long> bins(static_cast<std::size_t>(roughPeriod / kBin) + 4);
    std::vector<std::size_t> filled(candidates.size());
    for (double drift : drifts) {
        double period = roughPeriod + drift;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            filled[i] = static_cast<std::size_t>(std::fmod(candidates[i].position, period) / kBin);
            bins[filled[i]]++;
        }
        // Only pairs with a filled bin can hold any.
        long most = 0;
        std::size_t first = 0;
        for (std::size_t bin : filled) {
            for (std::size_t pairStart = bin > 0 ? bin - 1 : 0;
                 pairStart <= bin && pairStart + 1 < bins.size(); ++pairStart) {
                long pair = bins[pairStart] + bins[pairStart + 1];
                if (pair > most || (pair == most && pairStart < first))
                    most = pair, first = pairStart;
            }
        }
        if (most > best.count) best = {most, {(static_cast<double>(first) + 1.0) * kBin, period}};
        for (std::size_t bin : filled) bins[bin] = 0;
    }
    return best;
}

// The straight course through most candidates: every slope near the rough period is tried, and
// for each the candidates are counted by where they put line 0. The slopes are tried finely
// enough that over the stretch a slope between two tried ones strays by under a pixel. The
// helpers take runs of slopes, each giving the first best of its own; the first best of those,
// in order, is the first best of all.
std::optional<SyncCourse> voteForCourse(const std::vector<Candidate>& candidates,
                                        double roughPeriod, double stretchLines,
                                        threads::ThreadTeam& helpers) {
    if (candidates.size() < 3) return std::nullopt;
    double step = std::min(0.05, 1.0 / std::max(1.0, stretchLines));
    std::vector<double> drifts;
    for (double drift = -3.0; drift <= 3.0 + 1e-9; drift += step) drifts.push_back(drift);
    std::vector<Vote> byFirstDrift(drifts.size()); // each run's vote at its first slope
    helpers.run(drifts.size(), [&](std::size_t first, std::size_t last, unsigned) {
        byFirstDrift[first] = voteOver(
            candidates, roughPeriod, std::span<const double>(drifts).subspan(first, last - first));
    });
    Vote best{0, {0, roughPeriod}};
    for (const Vote& vote : byFirstDrift) {
        if (vote.count > best.count) best = vote;
    }
    if (best.count < 3) return std::nullopt;
    return best.course;
}

// Least squares through (line, position) of the found lines.
std::optional<SyncCourse> fitCourse(const std::vector<SyncLine>& lines) {
    linefit::LineSums sums;
    for (const SyncLine& l : lines) {
        if (l.found) sums.add(static_cast<double>(l.line), l.position);
    }
    if (sums.n < 3 || !sums.sloped()) return std::nullopt;
    double period = sums.slope();
    return SyncCourse{sums.offset(period), period};
}

} // namespace

std::optional<SyncLock> lockOnSyncs(const PixelStretch& stretch, double roughPeriod,
                                    const SyncSearch& search) {
    threads::ThreadTeam alone(1);
    return lockOnSyncs(stretch, roughPeriod, search, alone);
}

std::optional<SyncLock> lockOnSyncs(const PixelStretch& stretch, double roughPeriod,
                                    const SyncSearch& search, threads::ThreadTeam& helpers) {
    SyncCorrelator correlator = makeSyncCorrelator(roughPeriod);
    PixelStretch local{stretch.pixels, 0};
    auto course = voteForCourse(
        bestPerStretch(correlator, stretch.pixels, roughPeriod, search.candidateThreshold, helpers),
        roughPeriod, static_cast<double>(stretch.pixels.size()) / roughPeriod, helpers);
    if (!course) return std::nullopt;

    auto length = static_cast<double>(stretch.pixels.size());
    std::vector<SyncLine> lines;
    // Each pass looks for the syncs where the course expects them, keeps those close to it and
    // fits the course again; the first pass sees a wide band, so that a rough period will do.
    for (int pass = 0; pass < 4; ++pass) {
        SyncSearch near = search;
        if (pass == 0) near.searchRadius = std::max(search.searchRadius, 8.0);
        long first = static_cast<long>(std::ceil((-0.5 - course->offset) / course->period));
        long last =
            static_cast<long>(std::floor((length + 0.5 - course->offset) / course->period)) - 1;
        lines.clear();
        for (long l = first; l <= last; ++l) {
            double expected = course->at(static_cast<double>(l));
            SyncLine seen = lookNear(correlator, local, l, expected, near);
            double allowed = pass == 0 ? near.searchRadius : search.tolerance;
            if (seen.found && std::abs(seen.position - expected) > allowed) seen.found = false;
            lines.push_back(seen);
        }
        auto refitted = fitCourse(lines);
        if (!refitted) return std::nullopt;
        course = refitted;
    }
    SyncLock lock;
    lock.lines = static_cast<long>(lines.size());
    for (const SyncLine& l : lines) {
        if (l.found &&
            std::abs(l.position - course->at(static_cast<double>(l.line))) <= search.tolerance)
            ++lock.found;
    }
    if (lock.found < 3 ||
        static_cast<double>(lock.found) < search.leastShare * static_cast<double>(lock.lines)) {
        return std::nullopt;
    }
    lock.course = {course->offset + static_cast<double>(stretch.first), course->period};
    return lock;
}

} // namespace lines

#include "engine_runs/timing_suggestion.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>

namespace engine_runs {
namespace {

// One adjuster in the long run: whether it drops (-1), repeats (+1) or is off (0), and the
// share it keeps: of visits for a drop factor, of pixels not followed by a second visit for a
// repeat factor. A factor of n keeps 1 - 1/|n|.
struct Adjuster {
    int sign = 0;
    double kept = 1.0;
};

Adjuster adjusterOf(long factor) {
    if (factor == 0) return {};
    return {factor < 0 ? -1 : 1, 1.0 - 1.0 / static_cast<double>(std::labs(factor))};
}

double rateOf(Adjuster coarse, Adjuster fine) {
    // Both drop: of the visits the coarse test lets through, the fine test drops its share.
    if (coarse.sign <= 0 && fine.sign <= 0) return coarse.kept * fine.kept;
    // Both repeat: a pixel is followed by a second visit when either test fires, the fine one
    // counting only the pixels after which the coarse one did not.
    if (coarse.sign >= 0 && fine.sign >= 0) return 1.0 / (coarse.kept * fine.kept);
    // One drops, the other repeats: every visit, second ones included, meets the drop test, and
    // a visit moves the walk on when it is dropped or when its pixel is not repeated.
    double dropped = coarse.sign < 0 ? coarse.kept : fine.kept;
    double repeated = coarse.sign < 0 ? fine.kept : coarse.kept;
    return dropped / ((1.0 - dropped) + dropped * repeated);
}

constexpr double kLargestFine = 2147483647.0;

// The whole coarse factor nearest to giving `rate` by itself, or 0 when none within the
// 16-bit range comes near it. Factors of 1 and -1 stop the walk or let no pixel through.
int16_t coarseFactorFor(double rate) {
    double exact = rate < 1.0 ? -1.0 / (1.0 - rate) : rate / (rate - 1.0);
    if (!std::isfinite(exact) || std::abs(exact) > std::numeric_limits<int16_t>::max() + 0.5)
        return 0;
    long factor = std::lround(exact);
    if (std::labs(factor) < 2) factor = rate < 1.0 ? -2 : 2;
    return static_cast<int16_t>(factor);
}

// The fine factor that, beside `coarse`, comes nearest to `rate`. The rate moves steadily with
// 1/|fine|, so that share is found by halving its interval; then the two nearest whole
// factors are compared.
int32_t fineFactorFor(int16_t coarse, double rate) {
    Adjuster c = adjusterOf(coarse);
    double alone = rateOf(c, {});
    if (alone == rate) return 0;
    int sign = rate > alone ? 1 : -1; // repeats add pixels, drops take them away
    double low = 0.0, high = 0.5;     // 1/|fine|, from no effect to a factor of 2
    for (int i = 0; i < 100; ++i) {
        double middle = 0.5 * (low + high);
        double got = rateOf(c, {sign, 1.0 - middle});
        ((got < rate) == (sign > 0) ? low : high) = middle;
    }
    double exact = 2.0 / (low + high);
    int32_t best = 0;
    double bestError = std::abs(alone - rate);
    for (double magnitude : {std::floor(exact), std::ceil(exact)}) {
        if (magnitude < 2 || magnitude > kLargestFine) continue;
        auto fine = static_cast<int32_t>(sign * magnitude);
        double error = std::abs(pixelsPerPair({coarse, fine}) - rate);
        if (error < bestError) bestError = error, best = fine;
    }
    return best;
}

} // namespace

double pixelsPerPair(TimingFactors factors) {
    return rateOf(adjusterOf(factors.coarseTiming), adjusterOf(factors.fineTiming));
}

double pairsPerSample(long blockSamples, int even, int odd) {
    double samples = 2.0 * static_cast<double>(blockSamples) + even + odd;
    return (samples - 2.0) / samples;
}

TimingSuggestion suggestTiming(double measuredPeriod, TimingFactors used, double target) {
    double rate = pixelsPerPair(used) * target / measuredPeriod;
    int16_t nearest = coarseFactorFor(rate);
    // With a coarse factor of few pairs, each step of the fine factor moves the period by a
    // good part of a pixel, so the coarse factor's neighbours are tried too; where they reach
    // no nearer than a millionth of a pixel, the nearest coarse factor stays.
    TimingSuggestion best;
    double bestError = std::numeric_limits<double>::infinity();
    for (int neighbour : {0, -1, 1, -2, 2}) {
        int coarse = nearest + (nearest == 0 ? 0 : neighbour);
        if (std::abs(coarse) < 2 && coarse != 0) continue;
        if (coarse < std::numeric_limits<int16_t>::min() ||
            coarse > std::numeric_limits<int16_t>::max())
            continue;
        TimingFactors factors{static_cast<int16_t>(coarse),
                              fineFactorFor(static_cast<int16_t>(coarse), rate)};
        double period = measuredPeriod * pixelsPerPair(factors) / pixelsPerPair(used);
        double error = std::abs(period - target);
        if (error < bestError - 1e-6) {
            best = {factors, period};
            bestError = error;
        }
    }
    return best;
}

} // namespace engine_runs

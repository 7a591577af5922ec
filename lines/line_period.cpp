#include "lines/line_period.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lines/peak_vertex.h"
#include "lines/weighed_sums.h"
#include "threads/thread_team.h"

namespace lines {

namespace {

// The sum in whole numbers is the sum in doubles, each step of it exact (a stream shorter than
// 2^45 bytes), in a fraction of the time.
double meanOf(std::span<const uint8_t> pixels) {
    uint64_t sum = 0;
    for (uint8_t p : pixels) sum += p;
    return static_cast<double>(sum) / static_cast<double>(std::max<std::size_t>(1, pixels.size()));
}

std::vector<float> withoutMean(std::span<const uint8_t> pixels) {
    double mean = meanOf(pixels);
    std::vector<float> values(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        values[i] = static_cast<float>(pixels[i] - mean);
    return values;
}

// Each value the mean of `factor` of the stream's less their mean: shrunk(withoutMean()), without
// the stream's copy in floats.
std::vector<float> shrunkWithoutMean(std::span<const uint8_t> pixels, double mean, long factor,
                                     threads::ThreadTeam& helpers) {
    std::vector<float> out(pixels.size() / static_cast<std::size_t>(factor));
    helpers.run(out.size(), [&](std::size_t begin, std::size_t end, unsigned) {
        for (std::size_t i = begin; i < end; ++i) {
            const uint8_t* from = pixels.data() + i * static_cast<std::size_t>(factor);
            float sum = 0;
            for (long k = 0; k < factor; ++k) sum += static_cast<float>(from[k] - mean);
            out[i] = sum / static_cast<float>(factor);
        }
    });
    return out;
}

// The mean products of the stream less its whole mean (rounded) with itself `lag` later, for
// every lag of [from, to]: whole numbers, taken a block of the stream at a time so that only a
// block is held as such. The helpers take runs of blocks, each with sums of its own.
std::vector<double> wholeAutocorrelations(std::span<const uint8_t> pixels, long from, long to,
                                          threads::ThreadTeam& helpers) {
    auto count = static_cast<long>(pixels.size());
    long sum = 0;
    for (uint8_t p : pixels) sum += p;
    auto mean = static_cast<int16_t>(sum / std::max<long>(1, count));
    to = std::min(to, count - 1);
    std::vector<double> means;
    if (to < from) return means;
    constexpr long kBlock = 1 << 14;
    const auto lags = static_cast<std::size_t>(to - from + 1);
    const long blocks = (count - from + kBlock - 1) / kBlock; // those with a pair for lag `from`
    std::vector<std::vector<int64_t>> runs(static_cast<std::size_t>(blocks)); // by first block
    helpers.run(static_cast<std::size_t>(blocks), [&](std::size_t firstBlock, std::size_t endBlock,
                                                      unsigned) {
        std::vector<int64_t> products(lags, 0);
        std::vector<int16_t> block(static_cast<std::size_t>(kBlock + to));
        for (auto b = static_cast<long>(firstBlock); b < static_cast<long>(endBlock); ++b) {
            const long begin = b * kBlock;
            long held = std::min(count - begin, kBlock + to);
            for (long i = 0; i < held; ++i)
                block[static_cast<std::size_t>(i)] =
                    static_cast<int16_t>(pixels[static_cast<std::size_t>(begin + i)] - mean);
            for (long lag = from; lag <= to; ++lag) {
                long pairs = std::min(kBlock, count - lag - begin);
                if (pairs > 0)
                    products[static_cast<std::size_t>(lag - from)] +=
                        weighed::dot(block.data(), block.data() + lag, pairs);
            }
        }
        runs[firstBlock] = std::move(products);
    });
    std::vector<int64_t> products(lags, 0);
    for (const std::vector<int64_t>& run : runs) {
        for (std::size_t k = 0; k < run.size(); ++k) products[k] += run[k];
    }
    for (long lag = from; lag <= to; ++lag) {
        means.push_back(static_cast<double>(products[static_cast<std::size_t>(lag - from)]) /
                        static_cast<double>(count - lag));
    }
    return means;
}

// Each value the mean of `factor` of the stream's.
std::vector<float> shrunk(const std::vector<float>& values, long factor) {
    std::vector<float> out(values.size() / static_cast<std::size_t>(factor));
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0;
        for (long k = 0; k < factor; ++k)
            sum += values[i * static_cast<std::size_t>(factor) + static_cast<std::size_t>(k)];
        out[i] = sum / static_cast<float>(factor);
    }
    return out;
}

// The mean product of the stream with itself `lag` later, over the part where both exist, for
// every lag of [from, to]. The lags are the inner loop, so that it runs on vectors; the float
// sums are emptied into doubles every block, so that long streams keep their precision. The
// helpers take runs of blocks, and the blocks' float sums are emptied in their order, as one
// thread empties them.
std::vector<double> autocorrelations(const std::vector<float>& values, long from, long to,
                                     threads::ThreadTeam& helpers) {
    auto count = static_cast<long>(values.size());
    long lags = to - from + 1;
    std::vector<double> sums(static_cast<std::size_t>(std::max(0L, lags)), 0.0);
    if (lags <= 0 || to >= count) return sums;
    long common = count - to; // every lag has a partner for i < common
    constexpr long kBlock = 2048;
    const long blocks = (common + kBlock - 1) / kBlock;
    std::vector<float> blockSums(static_cast<std::size_t>(blocks * lags), 0.0f);
    helpers.run(static_cast<std::size_t>(blocks), [&](std::size_t firstBlock, std::size_t endBlock,
                                                      unsigned) {
        for (auto b = static_cast<long>(firstBlock); b < static_cast<long>(endBlock); ++b) {
            float* into = blockSums.data() + b * lags;
            const long begin = b * kBlock, end = std::min(common, begin + kBlock);
            for (long i = begin; i < end; ++i) {
                float x = values[static_cast<std::size_t>(i)];
                const float* later = values.data() + i + from;
                for (long k = 0; k < lags; ++k) into[k] += x * later[k];
            }
        }
    });
    for (long b = 0; b < blocks; ++b) {
        for (long k = 0; k < lags; ++k)
            sums[static_cast<std::size_t>(k)] += blockSums[static_cast<std::size_t>(b * lags + k)];
    }
    for (long k = 0; k < lags; ++k) {
        long lag = from + k;
        double tail = 0;
        for (long i = common; i + lag < count; ++i)
            tail += static_cast<double>(values[static_cast<std::size_t>(i)]) *
                    values[static_cast<std::size_t>(i + lag)];
        sums[static_cast<std::size_t>(k)] =
            (sums[static_cast<std::size_t>(k)] + tail) / static_cast<double>(count - lag);
    }
    return sums;
}

long bestLag(const std::vector<double>& values, long from) {
    return from +
           static_cast<long>(std::max_element(values.begin(), values.end()) - values.begin());
}

// The vertex of the parabola through the best lag and its neighbours.
double refined(const std::vector<double>& values, long from) {
    auto best = static_cast<long>(std::max_element(values.begin(), values.end()) - values.begin());
    return static_cast<double>(from + best) + vertexOffset(values, static_cast<std::size_t>(best));
}

// Around `guess` (in pixels), within `reach` pixels and [lowest, highest]: the best lag at full
// resolution, after a look at every `factor`-th one.
struct Narrowing {
    long lowest, highest;
};

long narrowed(const std::vector<float>& shrunkValues, long factor, long guess, long reach,
              Narrowing range, threads::ThreadTeam& helpers) {
    long from = std::max(range.lowest / factor, (guess - reach) / factor);
    long to = std::min(range.highest / factor, (guess + reach) / factor);
    if (to < from) return guess;
    return bestLag(autocorrelations(shrunkValues, from, to, helpers), from) * factor;
}

} // namespace

std::optional<double> findLinePeriod(std::span<const uint8_t> pixels, const PeriodSearch& search) {
    threads::ThreadTeam alone(1);
    return findLinePeriod(pixels, search, alone);
}

std::optional<double> findLinePeriod(std::span<const uint8_t> pixels, const PeriodSearch& search,
                                     threads::ThreadTeam& helpers) {
    long length = std::min<long>(static_cast<long>(pixels.size()), search.longestStretch);
    long lowest = static_cast<long>(std::floor(search.nominal * search.lowest));
    long highest =
        std::min<long>(static_cast<long>(std::ceil(search.nominal * search.highest)), length / 2);
    if (highest < lowest) return std::nullopt;
    std::span<const uint8_t> stretch = pixels.first(static_cast<std::size_t>(length));
    double mean = meanOf(stretch);

    // First every 16th lag over a stream 16 times shorter, then every 4th, then each one near
    // the best found so far.
    constexpr long kFirst = 16, kSecond = 4;
    std::vector<float> coarse = shrunkWithoutMean(stretch, mean, kFirst, helpers);
    long from = lowest / kFirst, to = highest / kFirst;
    std::vector<double> first = autocorrelations(coarse, from, to, helpers);
    if (first.empty() || *std::max_element(first.begin(), first.end()) <= 0) return std::nullopt;
    long guess = bestLag(first, from) * kFirst;
    guess = narrowed(shrunkWithoutMean(stretch, mean, kSecond, helpers), kSecond, guess, 2 * kFirst,
                     {lowest, highest}, helpers);
    // Sync A's square wave gives the stream's match with itself side peaks every cycle (4
    // words, 9.2 pixels) about the line period, and a shrunk stream may favour one of them: the
    // last look reaches past the nearest.
    constexpr long kSidePeak = 12;
    long fineFrom = std::max(lowest, guess - kSidePeak),
         fineTo = std::min(highest, guess + kSidePeak);
    return refined(wholeAutocorrelations(stretch, fineFrom, fineTo, helpers), fineFrom);
}

std::optional<Repeat> findRepeat(std::span<const uint8_t> pixels, double nominal) {
    auto length = static_cast<long>(pixels.size());
    auto lowest = static_cast<long>(nominal / 5),
         highest = std::min(static_cast<long>(nominal * 25), length / 2);
    if (highest < lowest) return std::nullopt;
    threads::ThreadTeam alone(1);
    std::vector<float> values = withoutMean(pixels);
    double energy = autocorrelations(values, 0, 0, alone).front();
    if (energy <= 0) return std::nullopt;

    // The first looks go by how far each pixel lies from the mean: a sync's square wave,
    // shrunk, would give peaks that depend on where its cycles fall in the shrunk steps.
    std::vector<float> distances(values.size());
    double mean = 0;
    for (std::size_t i = 0; i < values.size(); ++i) mean += distances[i] = std::abs(values[i]);
    mean /= static_cast<double>(values.size());
    for (float& d : distances) d -= static_cast<float>(mean);

    constexpr long kFirst = 64, kSecond = 8;
    std::vector<float> coarse = shrunk(distances, kFirst);
    long from = lowest / kFirst, to = highest / kFirst;
    std::vector<double> first = autocorrelations(coarse, from, to, alone);
    if (first.empty()) return std::nullopt;
    // The line itself, not a multiple of it: the shortest lag that stands at a peak nearly as
    // high as the highest.
    double top = *std::max_element(first.begin(), first.end());
    if (top <= 0) return std::nullopt;
    long pick = 0;
    for (long k = 0; k < static_cast<long>(first.size()); ++k) {
        double v = first[static_cast<std::size_t>(k)];
        bool peak = (k == 0 || v >= first[static_cast<std::size_t>(k - 1)]) &&
                    (k + 1 == static_cast<long>(first.size()) ||
                     v >= first[static_cast<std::size_t>(k + 1)]);
        if (peak && v >= 0.8 * top) {
            pick = k;
            break;
        }
    }
    long guess = narrowed(shrunk(distances, kSecond), kSecond, (from + pick) * kFirst, 2 * kFirst,
                          {lowest, highest}, alone);
    long fineFrom = std::max(lowest, guess - 2 * kSecond),
         fineTo = std::min(highest, guess + 2 * kSecond);
    std::vector<double> fine = wholeAutocorrelations(pixels, fineFrom, fineTo, alone);
    double strength = *std::max_element(fine.begin(), fine.end()) /
                      wholeAutocorrelations(pixels, 0, 0, alone).front();
    return Repeat{refined(fine, fineFrom), std::max(0.0, strength)};
}

} // namespace lines

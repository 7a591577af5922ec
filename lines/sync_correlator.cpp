/*
 * Scores how well stretches of pixels match the sync's pattern, as a correlation coefficient.
 * makeSyncCorrelator() prepares sixteen whole-number templates, one for each sixteenth of a pixel,
 * and place() turns a fractional position into a first pixel and one of them. The scoring
 * functions then combine a dot product with the sum and the sum of squares of the pixels compared.
 * Scans along neighbouring positions carry those two sums from one position to the next, while
 * single places take them afresh.
 */
#include "lines/sync_correlator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "apt/apt_format.h"
#include "lines/weighed_sums.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lines {

namespace {

// The integral of the sync's words from its start to `at` pixels, a word being 0 .. 1.
double patternIntegral(double wordWidth, double at) {
    // Whole words are added first, then the covered part of the word that `at` falls in. With
    // words 2 pixels wide, at = 5 takes words 0 and 1 in full and 1 pixel of word 2.
    const auto& words = apt::syncAWords();
    double end = apt::kSyncWords * wordWidth;
    // Beyond either end the integral stays level, so pixels outside the sync get a difference of
    // 0.
    at = std::clamp(at, 0.0, end);
    // At the very end of the sync the division gives kSyncWords, one past the last word; the limit
    // keeps the index on the last word, which is then taken at full width.
    int whole = std::min(static_cast<int>(at / wordWidth), apt::kSyncWords - 1);
    double sum = 0;
    for (int q = 0; q < whole; ++q) sum += words[static_cast<std::size_t>(q)] / 255.0 * wordWidth;
    return sum + (at - whole * wordWidth) * words[static_cast<std::size_t>(whole)] / 255.0;
}

// Values of 0 .. 1 less their mean stay within -1 .. 1, so scaled by kOne they lie within -16384
// .. 16384 and fit an int16_t. A larger kOne would have to keep to that range.
SyncCorrelator::Template centred(const std::vector<double>& values) {
    double mean = 0;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    SyncCorrelator::Template t;
    t.values.reserve(values.size());
    double norm = 0, sum = 0;
    for (double v : values) {
        auto whole = static_cast<int16_t>(std::lround((v - mean) * SyncCorrelator::kOne));
        t.values.push_back(whole);
        sum += whole;
    }
    // The rounded template keeps a mean of its own; the norm is that of the template less it,
    // which is what the coefficient compares with the stream less its mean.
    t.mean = sum / static_cast<double>(values.size());
    for (int16_t v : t.values) norm += (v - t.mean) * (v - t.mean);
    t.norm = std::sqrt(norm);
    return t;
}

// The first pixel compared and the template for a sync at `position`.
struct Placement {
    long start;
    const SyncCorrelator::Template* pattern;
};

Placement place(const SyncCorrelator& c, double position) {
    constexpr long kSteps = SyncCorrelator::kSteps;
    // Position 10.25 is 164 sixteenths: the first pixel starting at or after it is 11, and the
    // sync begins 176 - 164 = 12 sixteenths earlier, so template 12 is used. Division truncates
    // towards zero, hence the separate branch for negative positions: -1.25 gives start -1 and
    // step 4.
    long sixteenths = std::lround(position * kSteps);
    long start = sixteenths >= 0 ? (sixteenths + kSteps - 1) / kSteps : -((-sixteenths) / kSteps);
    long step = start * kSteps - sixteenths; // how far before `start` the sync begins, 0 .. 15
    return {start, &c.templates[static_cast<std::size_t>(step)]};
}

// `dot` is taken against the template less its remaining mean; `sum` and `squares` are of the raw
// pixels.
struct Sums {
    double dot = 0, sum = 0, squares = 0;
};

Sums sumsAt(const SyncCorrelator& c, std::span<const uint8_t> pixels, const Placement& at) {
    const uint8_t* from = pixels.data() + at.start;
    weighed::WeighedMoments m = weighed::dotAndMoments(from, at.pattern->values.data(), c.length);
    // Taking off the template's remaining mean makes its weights add up to zero, so a constant
    // brightness added to the pixels leaves `dot` unchanged and the stream's own mean need not be
    // subtracted.
    double dot = m.dot - at.pattern->mean * m.moments.sum;
    return {dot, static_cast<double>(m.moments.sum), static_cast<double>(m.moments.squares)};
}

// Callers check this before touching the pixels, as sumsAt() reads `length` of them without a
// check of its own.
bool fits(const SyncCorrelator& c, std::span<const uint8_t> pixels, long start) {
    return start >= 0 && start + c.length <= static_cast<long>(pixels.size());
}

double coefficient(const SyncCorrelator& c, double norm, double dot, double sum, double squares) {
    // This is the sum of squared distances from the mean: pixels 10 and 20 give 500 - 900 / 2 =
    // 50. A flat stretch gives 0 and scores 0 instead of dividing by zero.
    double spread = squares - sum * sum / c.length;
    if (spread <= 1e-9 || norm <= 0) return 0.0;
    return dot / (norm * std::sqrt(spread));
}

} // namespace

std::vector<double> syncTemplate(double wordWidth, double offset, int length) {
    std::vector<double> values(static_cast<std::size_t>(length));
    for (int k = 0; k < length; ++k) {
        // Each value is the mean of the pattern over one pixel, so a pixel across a word's edge
        // gets a mixture. With words 2.5 pixels wide and no offset, pixel 2 takes half from word 0
        // and half from word 1.
        values[static_cast<std::size_t>(k)] =
            patternIntegral(wordWidth, k + 1 + offset) - patternIntegral(wordWidth, k + offset);
    }
    return values;
}

SyncCorrelator makeSyncCorrelator(double linePeriod) {
    SyncCorrelator c;
    c.wordWidth = linePeriod / apt::kWordsPerLine;
    // One pixel fewer than the whole pixels in the sync, so that a template shifted by up to 15/16
    // still ends inside it: a sync of 40.6 pixels gives 39, and 39 + 15/16 is below 40.6. The
    // lower limit of 2 takes over only for very short periods.
    c.length = std::max(2, static_cast<int>(std::floor(apt::kSyncWords * c.wordWidth)) - 1);
    for (int step = 0; step < SyncCorrelator::kSteps; ++step) {
        c.templates[static_cast<std::size_t>(step)] = centred(syncTemplate(
            c.wordWidth, static_cast<double>(step) / SyncCorrelator::kSteps, c.length));
    }
    return c;
}

double scoreAt(const SyncCorrelator& correlator, std::span<const uint8_t> pixels, double position) {
    Placement at = place(correlator, position);
    if (!fits(correlator, pixels, at.start)) return -1.0;
    Sums s = sumsAt(correlator, pixels, at);
    return coefficient(correlator, at.pattern->norm, s.dot, s.sum, s.squares);
}

void scoreWholePositions(const SyncCorrelator& correlator, std::span<const uint8_t> pixels,
                         long first, std::span<double> scores) {
    // At a whole position the sync starts on a pixel: the first template, the sums moving along.
    const SyncCorrelator::Template& t = correlator.templates[0];
    const uint8_t* from = pixels.data() + first;
    // Sums for the first position only; each later one drops the pixel left behind and adds the
    // one reached. With length 39, position 1 loses from[0] and gains from[39]. The sums run on
    // across blocks, which only bound the size of `dots`.
    weighed::Moments m = weighed::moments(from, correlator.length);
    constexpr std::size_t kBlock = 64;
    std::array<int32_t, kBlock> dots{};
    for (std::size_t begin = 0; begin < scores.size(); begin += kBlock) {
        std::size_t count = std::min(kBlock, scores.size() - begin);
        weighed::dotsAlong(from + begin, t.values.data(), correlator.length, dots.data(),
                           static_cast<long>(count));
        for (std::size_t i = begin; i < begin + count; ++i) {
            if (i > 0) {
                int32_t leaving = from[i - 1],
                        entering = from[i - 1 + static_cast<std::size_t>(correlator.length)];
                m.sum += entering - leaving;
                m.squares += entering * entering - leaving * leaving;
            }
            double dot = dots[i - begin] - t.mean * m.sum;
            scores[i] = coefficient(correlator, t.norm, dot, m.sum, m.squares);
        }
    }
}

void scoreSixteenthsAround(const SyncCorrelator& correlator, std::span<const uint8_t> pixels,
                           long centre, std::span<double, 2 * SyncCorrelator::kSteps + 1> scores) {
    constexpr int kSteps = SyncCorrelator::kSteps;
    // The places fall on three first pixels, whose sums are taken once each.
    long summedAt = -1;
    weighed::Moments m;
    // Step -16 starts at centre - 1, steps -15 to 0 at centre, and steps 1 to 16 at centre + 1.
    // Equal starts therefore follow each other, and remembering one set of moments is enough. The
    // initial summedAt of -1 matches no start that passes fits().
    for (int step = -kSteps; step <= kSteps; ++step) {
        double& score = scores[static_cast<std::size_t>(step + kSteps)];
        Placement at =
            place(correlator, static_cast<double>(centre) + static_cast<double>(step) / kSteps);
        if (!fits(correlator, pixels, at.start)) {
            score = -1.0;
            continue;
        }
        const uint8_t* from = pixels.data() + at.start;
        if (at.start != summedAt)
            m = weighed::moments(from, correlator.length), summedAt = at.start;
        double dot = weighed::dot(from, at.pattern->values.data(), correlator.length) -
                     at.pattern->mean * m.sum;
        score = coefficient(correlator, at.pattern->norm, dot, m.sum, m.squares);
    }
}

double swingAt(const SyncCorrelator& correlator, std::span<const uint8_t> pixels, double position) {
    Placement at = place(correlator, position);
    // The norm is a divisor below, so a template without any variation gives 0 here. For a stream
    // of 50 on black and 200 on white, the fit gives 150; a stream with black and white exchanged
    // gives a negative swing.
    if (!fits(correlator, pixels, at.start) || at.pattern->norm <= 0) return 0.0;
    // The template runs from 0 to 1 (in parts of kOne) less its mean, so the fitted factor is
    // the swing itself.
    return SyncCorrelator::kOne * sumsAt(correlator, pixels, at).dot /
           (at.pattern->norm * at.pattern->norm);
}

std::vector<float> scoreEveryPosition(const SyncCorrelator& correlator,
                                      std::span<const uint8_t> pixels) {
    // 100 pixels and a length of 39 give 62 positions, the last comparing pixels 61 to 99. A
    // stream shorter than the template gives an empty result.
    long positions = static_cast<long>(pixels.size()) - correlator.length + 1;
    if (positions <= 0) return {};
    std::vector<float> scores(static_cast<std::size_t>(positions));
    scoreEveryPosition(correlator, pixels, scores);
    return scores;
}

void scoreEveryPosition(const SyncCorrelator& correlator, std::span<const uint8_t> pixels,
                        std::span<float> scores) {
    const SyncCorrelator::Template& t = correlator.templates[0];
    const int length = correlator.length;
    // The sums over the compared pixels move along with the position; they are whole numbers,
    // so they stay exact. The coefficient is taken in floats: it only ranks places.
    int32_t sum = 0, squares = 0;
    // Only length - 1 pixels are summed beforehand, since each position adds its last pixel before
    // its sums are stored and takes off its first one afterwards. `pixels` must hold at least that
    // many, even for empty `scores`.
    for (int k = 0; k < length - 1; ++k)
        sum += pixels[static_cast<std::size_t>(k)],
            squares += pixels[static_cast<std::size_t>(k)] * pixels[static_cast<std::size_t>(k)];
    const auto mean = static_cast<float>(t.mean), norm = static_cast<float>(t.norm),
               inverseLength = 1.0f / static_cast<float>(length);
    constexpr std::size_t kBlock = 512; // positions whose sums are taken at once
    std::array<int32_t, kBlock> dots{}, sums{}, squareSums{};
    for (std::size_t begin = 0; begin < scores.size(); begin += kBlock) {
        std::size_t count = std::min(kBlock, scores.size() - begin);
        const uint8_t* from = pixels.data() + begin;
        weighed::dotsAlong(from, t.values.data(), length, dots.data(), static_cast<long>(count));
        for (std::size_t i = 0; i < count; ++i) {
            int32_t entering = from[i + static_cast<std::size_t>(length) - 1];
            sum += entering;
            squares += entering * entering;
            sums[i] = sum, squareSums[i] = squares;
            int32_t leaving = from[i];
            sum -= leaving;
            squares -= leaving * leaving;
        }
        // The coefficients four at a time where the machine can; the same float operations.
        std::size_t i = 0;
#if defined(__SSE2__)
        // With a norm of 0 the vector loop is passed over, and the plain loop below writes 0 for
        // the whole block.
        if (norm > 0) {
            const __m128i* d = reinterpret_cast<const __m128i*>(dots.data());
            const __m128i* s = reinterpret_cast<const __m128i*>(sums.data());
            const __m128i* q = reinterpret_cast<const __m128i*>(squareSums.data());
            // The pointers step by four integers, hence i / 4. A last block of 510 positions has
            // 508 done here and 2 left to the plain loop, which goes on from the same `i`.
            for (; i + 4 <= count; i += 4) {
                __m128 fsum = _mm_cvtepi32_ps(_mm_loadu_si128(s + i / 4));
                __m128 dot = _mm_sub_ps(_mm_cvtepi32_ps(_mm_loadu_si128(d + i / 4)),
                                        _mm_mul_ps(_mm_set1_ps(mean), fsum));
                __m128 spread =
                    _mm_sub_ps(_mm_cvtepi32_ps(_mm_loadu_si128(q + i / 4)),
                               _mm_mul_ps(_mm_mul_ps(fsum, fsum), _mm_set1_ps(inverseLength)));
                __m128 score = _mm_div_ps(dot, _mm_mul_ps(_mm_set1_ps(norm), _mm_sqrt_ps(spread)));
                // The mask clears scores whose spread is not above the limit, including the
                // infinities and NaNs that the square root and the division can give there, so
                // they come out as 0 like in the plain loop.
                _mm_storeu_ps(scores.data() + begin + i,
                              _mm_and_ps(score, _mm_cmpgt_ps(spread, _mm_set1_ps(1e-3f))));
            }
        }
#endif
        for (; i < count; ++i) {
            float dot = static_cast<float>(dots[i]) - mean * static_cast<float>(sums[i]);
            float spread = static_cast<float>(squareSums[i]) - static_cast<float>(sums[i]) *
                                                                   static_cast<float>(sums[i]) *
                                                                   inverseLength;
            scores[begin + i] =
                spread > 1e-3f && norm > 0 ? dot / (norm * std::sqrt(spread)) : 0.0f;
        }
    }
}

} // namespace lines

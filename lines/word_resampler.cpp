#include "lines/word_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "lines/weighed_sums.h"

namespace lines {

namespace {

// The share of the window's weight that lies before `x` pixels from its centre: a box of
// `aperture` pixels, smoothed by a Gaussian of spread `sigma`.
double weightBefore(double x, double aperture, double sigma) {
    double half = 0.5 * aperture;
    if (sigma <= 0) return std::clamp((x + half) / aperture, 0.0, 1.0);
    // The integral of the normal distribution's cumulative function: v Phi(v) + phi(v).
    auto integral = [](double v) {
        return v * 0.5 * std::erfc(-v / std::numbers::sqrt2) +
               std::exp(-0.5 * v * v) / std::sqrt(2 * std::numbers::pi);
    };
    return sigma / aperture * (integral((x + half) / sigma) - integral((x - half) / sigma));
}

// The pixels a value is weighed over, rounded up to a length that the loop knows, so that
// it runs unrolled.
int paddedTaps(int taps) { return taps <= 8 ? 8 : taps <= 16 ? 16 : 32; }

long floorOf(double x) {
    auto whole = static_cast<long>(x);
    return static_cast<double>(whole) > x ? whole - 1 : whole;
}

} // namespace

WordKernel makeWordKernel(double step, double smoothing, double sharpening) {
    WordKernel k;
    k.step = step;
    k.aperture = step > 2.0 ? step - 1.0 : std::min(step, 1.0);
    k.smoothing = std::max(0.0, smoothing);
    constexpr double kTails = 4.0; // spreads of the Gaussian taken either side
    k.sharpening = std::max(0.0, sharpening);
    k.reach = 0.5 * k.aperture + kTails * k.smoothing + (k.sharpening > 0 ? step : 0.0);
    k.taps = paddedTaps(static_cast<int>(std::floor(2 * k.reach)) + 2);
    k.weights.resize(static_cast<std::size_t>(WordKernel::kPhases * k.taps));
    for (int phase = 0; phase < WordKernel::kPhases; ++phase) {
        // The centre stands `reach + phase` pixels after the start of the first tap's pixel.
        double centre = k.reach + static_cast<double>(phase) / WordKernel::kPhases;
        std::vector<double> shares(static_cast<std::size_t>(k.taps));
        double total = 0;
        auto share = [&](int tap, double at) {
            return weightBefore(tap + 1 - at, k.aperture, k.smoothing) -
                   weightBefore(tap - at, k.aperture, k.smoothing);
        };
        for (int tap = 0; tap < k.taps; ++tap) {
            double own = share(tap, centre);
            if (k.sharpening > 0)
                own += k.sharpening *
                       (2 * own - share(tap, centre - step) - share(tap, centre + step));
            shares[static_cast<std::size_t>(tap)] = own;
            total += own;
        }
        // Whole parts of kOne that add up to kOne exactly, so that a flat stream stays flat.
        int16_t* w = k.weights.data() + static_cast<std::size_t>(phase * k.taps);
        double before = 0;
        long given = 0;
        for (int tap = 0; tap < k.taps; ++tap) {
            before += shares[static_cast<std::size_t>(tap)] / total;
            long upTo = std::lround(before * WordKernel::kOne);
            w[tap] = static_cast<int16_t>(upTo - given);
            given = upTo;
        }
    }
    return k;
}

PixelSpan pixelsWeighed(const WordKernel& kernel, double start, double step, int width) {
    double first = start + 0.5 * step - kernel.reach;
    double last = start + (width - 0.5) * step - kernel.reach;
    // A window may start at the next phase up, and so a pixel later.
    return {floorOf(first), floorOf(last) + kernel.taps + 1};
}

namespace {

// The values, with a loop over the taps of a fixed length. Positions are whole pixels and
// 2^-32 parts of one.
template <int Taps>
void weighAll(const WordKernel& kernel, const uint8_t* pixels, int64_t from, int64_t step,
              std::span<uint8_t> values) {
    constexpr int kFraction = 32, kPhaseShift = kFraction - 6;
    static_assert(WordKernel::kPhases == 1 << (kFraction - kPhaseShift));
    // Each window starts at the phase nearest to where it should.
    from += int64_t{1} << (kPhaseShift - 1);
    auto window = [&](int64_t at, const uint8_t*& first, const int16_t*& w) {
        first = pixels + (at >> kFraction);
        auto phase = static_cast<int>((at >> kPhaseShift) & (WordKernel::kPhases - 1));
        w = kernel.weights.data() + phase * Taps;
    };
    std::size_t v = 0;
#if defined(__SSE2__)
    // Four values at a time: their weighed sums are added up across the lanes together.
    static_assert(Taps % 8 == 0);
    auto partial = [](const uint8_t* first, const int16_t* w) {
        __m128i sums = _mm_setzero_si128();
        for (int k = 0; k < Taps; k += 8) {
            sums = _mm_add_epi32(
                sums, _mm_madd_epi16(weighed::eightPixels(first + k),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k))));
        }
        return sums;
    };
    const __m128i half = _mm_set1_epi32(WordKernel::kOne / 2);
    for (; v + 4 <= values.size(); v += 4) {
        __m128i sums[4];
        for (__m128i& s : sums) {
            const uint8_t* first;
            const int16_t* w;
            window(from, first, w);
            s = partial(first, w);
            from += step;
        }
        __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]),
                                   _mm_unpackhi_epi32(sums[0], sums[1]));
        __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]),
                                   _mm_unpackhi_epi32(sums[2], sums[3]));
        __m128i four = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        four = _mm_srai_epi32(_mm_add_epi32(four, half), WordKernel::kShift);
        four = _mm_packus_epi16(_mm_packs_epi32(four, four), four);
        int32_t bytes = _mm_cvtsi128_si32(four);
        std::memcpy(values.data() + v, &bytes, 4);
    }
#endif
    for (; v < values.size(); ++v) {
        const uint8_t* first;
        const int16_t* w;
        window(from, first, w);
        int32_t sum = weighed::dot(first, w, Taps);
        // The weights add up to kOne, but a sharpened window's negative ones may take the value
        // past 0 .. 255: it is held at the end it passed, as the four-lane loop's packing does.
        values[v] = static_cast<uint8_t>(
            std::clamp((sum + WordKernel::kOne / 2) >> WordKernel::kShift, 0, 255));
        from += step;
    }
}

} // namespace

void resampleLine(const WordKernel& kernel, const PixelStretch& stream, double start, double step,
                  std::span<uint8_t> values) {
    constexpr double kUnit = 4294967296.0; // 2^32
    auto from = static_cast<int64_t>(std::floor((start + 0.5 * step - kernel.reach) * kUnit));
    auto stride = static_cast<int64_t>(std::llround(step * kUnit));
    const uint8_t* pixels = stream.pixels.data() - stream.first;
    if (kernel.taps == 8)
        weighAll<8>(kernel, pixels, from, stride, values);
    else if (kernel.taps == 16)
        weighAll<16>(kernel, pixels, from, stride, values);
    else
        weighAll<32>(kernel, pixels, from, stride, values);
}

} // namespace lines

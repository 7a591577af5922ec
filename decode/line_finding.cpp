#include "decode/line_finding.h"

#include <algorithm>
#include <cmath>

#include "apt/apt_format.h"
#include "png/line_period.h"
#include "png/line_resampler.h"
#include "png/straightening.h"
#include "png/sync_search.h"

namespace {

constexpr long kLeastLines = 3;
constexpr double kClearRepeat = 0.05; // normalised autocorrelation that is the stream's own

// The autocorrelation at `lag` over the stretch the period is looked for in, as a share of the
// stream's power: near 1 for a stream that repeats at that lag, near 0 for noise.
double repeatStrength(std::span<const uint8_t> pixels, double lag) {
    const long length = std::min<long>(static_cast<long>(pixels.size()), PeriodSearch{}.longestStretch);
    const auto whole = static_cast<long>(std::lround(lag));
    if (whole <= 0 || whole >= length) return 0.0;
    double mean = 0;
    for (long i = 0; i < length; ++i) mean += pixels[static_cast<std::size_t>(i)];
    mean /= static_cast<double>(length);
    double power = 0, product = 0;
    for (long i = 0; i < length; ++i) {
        double value = pixels[static_cast<std::size_t>(i)] - mean;
        power += value * value;
        if (i + whole < length) product += value * (pixels[static_cast<std::size_t>(i + whole)] - mean);
    }
    if (power <= 0) return 0.0;
    return product / static_cast<double>(length - whole) / (power / static_cast<double>(length));
}

} // namespace

void LineFinding::push(std::span<const uint8_t> pixels) { stream_.insert(stream_.end(), pixels.begin(), pixels.end()); }

FoundLines LineFinding::finish() {
    FoundLines found;
    found.pixels = static_cast<long>(stream_.size());
    if (found.pixels < kLeastLines * kShortestPeriod) {
        found.failure = LinesFailure::TooShort;
        return found;
    }
    std::optional<double> period = findLinePeriod(stream_);
    if (!period) {
        found.failure = LinesFailure::NoPeriod;
        return found;
    }
    std::optional<SyncFit> fit = findSyncs(stream_, *period);
    if (!fit) {
        found.failure = LinesFailure::NoSync;
        if (repeatStrength(stream_, *period) >= kClearRepeat) found.repeat = *period;
        return found;
    }
    found.timing = {fit->period, *period, static_cast<long>(fit->lines.size()), fit->found};
    found.words = resampleLines(stream_, straightLineStarts(*fit), fit->period, apt::kWordsPerLine);
    std::vector<uint8_t>().swap(stream_);
    return found;
}

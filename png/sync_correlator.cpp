#include "png/sync_correlator.h"

#include <algorithm>
#include <cmath>

#include "apt/apt_format.h"

namespace {

// The integral of the sync's words from its start to `at` pixels, a word being 0 .. 1.
double patternIntegral(double wordWidth, double at) {
    const auto& words = apt::syncAWords();
    double end = apt::kSyncWords * wordWidth;
    at = std::clamp(at, 0.0, end);
    int whole = std::min(static_cast<int>(at / wordWidth), apt::kSyncWords - 1);
    double sum = 0;
    for (int q = 0; q < whole; ++q) sum += words[static_cast<std::size_t>(q)] / 255.0 * wordWidth;
    return sum + (at - whole * wordWidth) * words[static_cast<std::size_t>(whole)] / 255.0;
}

// The template less its mean, and its length as a vector.
struct CentredTemplate {
    std::vector<double> values;
    double norm = 0;
};

CentredTemplate centred(std::vector<double> values) {
    double mean = 0;
    for (double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double norm = 0;
    for (double& v : values) {
        v -= mean;
        norm += v * v;
    }
    return {std::move(values), std::sqrt(norm)};
}

double coefficient(const SyncCorrelator& c, const CentredTemplate& t, long start) {
    double dot = 0;
    const uint8_t* from = c.pixels.data() + start;
    for (int k = 0; k < c.length; ++k) dot += t.values[static_cast<std::size_t>(k)] * from[k];
    double sum = c.sums[static_cast<std::size_t>(start + c.length)] - c.sums[static_cast<std::size_t>(start)];
    double squares = c.squares[static_cast<std::size_t>(start + c.length)] - c.squares[static_cast<std::size_t>(start)];
    double spread = squares - sum * sum / c.length;
    if (spread <= 1e-9 || t.norm <= 0) return 0.0;
    return dot / (t.norm * std::sqrt(spread));
}

} // namespace

SyncCorrelator makeSyncCorrelator(std::span<const uint8_t> pixels, double linePeriod) {
    SyncCorrelator c;
    c.pixels = pixels;
    c.wordWidth = linePeriod / apt::kWordsPerLine;
    c.length = std::max(2, static_cast<int>(std::floor(apt::kSyncWords * c.wordWidth)) - 1);
    c.sums.assign(pixels.size() + 1, 0.0);
    c.squares.assign(pixels.size() + 1, 0.0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        c.sums[i + 1] = c.sums[i] + pixels[i];
        c.squares[i + 1] = c.squares[i] + static_cast<double>(pixels[i]) * pixels[i];
    }
    return c;
}

std::vector<double> syncTemplate(double wordWidth, double offset, int length) {
    std::vector<double> values(static_cast<std::size_t>(length));
    for (int k = 0; k < length; ++k) {
        values[static_cast<std::size_t>(k)] = patternIntegral(wordWidth, k + 1 + offset) - patternIntegral(wordWidth, k + offset);
    }
    return values;
}

std::vector<float> scoreEveryPosition(const SyncCorrelator& correlator) {
    long positions = static_cast<long>(correlator.pixels.size()) - correlator.length + 1;
    if (positions <= 0) return {};
    CentredTemplate t = centred(syncTemplate(correlator.wordWidth, 0.0, correlator.length));
    std::vector<float> scores(static_cast<std::size_t>(positions));
    for (long i = 0; i < positions; ++i) scores[static_cast<std::size_t>(i)] = static_cast<float>(coefficient(correlator, t, i));
    return scores;
}

double scoreAt(const SyncCorrelator& correlator, double position) {
    long start = static_cast<long>(std::ceil(position));
    if (start < 0 || start + correlator.length > static_cast<long>(correlator.pixels.size())) return -1.0;
    CentredTemplate t = centred(syncTemplate(correlator.wordWidth, static_cast<double>(start) - position, correlator.length));
    return coefficient(correlator, t, start);
}

#include "geo/minute_markers.h"

#include <algorithm>
#include <cmath>

namespace geo {
namespace {

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A marker lasts a few lines: the folded profile is looked at over this many.
constexpr int kMarkerLines = 2;
// How far the folded marker must stand out of the folded noise (robust standard deviations).
constexpr double kStandsOut = 8.0;

} // namespace

std::optional<MinuteMarkers> findMinuteMarkers(std::span<const uint8_t> pixels, int width,
                                               const std::vector<SpaceColumns>& spaces) {
    if (width <= 0) return std::nullopt;
    int rows = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
    if (rows < 2 * kMarkerLines + 8) return std::nullopt;
    // How far each line's space views stand out of their neighbours' (the space level drifts
    // over a pass), each channel's on its own: a marker takes the two the opposite ways.
    constexpr int kAround = 12;
    std::vector<double> outstanding(static_cast<std::size_t>(rows), 0.0);
    std::vector<double> space(static_cast<std::size_t>(rows));
    for (SpaceColumns columns : spaces) {
        int last = std::min(columns.first + columns.count, width);
        if (columns.first < 0 || last <= columns.first) continue;
        for (int row = 0; row < rows; ++row) {
            double sum = 0.0;
            for (int c = columns.first; c < last; ++c) {
                sum += pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(c)];
            }
            space[static_cast<std::size_t>(row)] = sum / (last - columns.first);
        }
        std::vector<double> near;
        for (int row = 0; row < rows; ++row) {
            near.clear();
            for (int r = std::max(0, row - kAround); r <= std::min(rows - 1, row + kAround); ++r) {
                near.push_back(space[static_cast<std::size_t>(r)]);
            }
            outstanding[static_cast<std::size_t>(row)] +=
                std::abs(space[static_cast<std::size_t>(row)] - median(near));
        }
    }
    // Folded by the minute: each phase's mean over the minutes, and a marker's few lines
    // together.
    std::vector<double> folded(kLinesPerMinute, 0.0);
    std::vector<int> counts(kLinesPerMinute, 0);
    for (int row = 0; row < rows; ++row) {
        folded[static_cast<std::size_t>(row % kLinesPerMinute)] +=
            outstanding[static_cast<std::size_t>(row)];
        ++counts[static_cast<std::size_t>(row % kLinesPerMinute)];
    }
    for (std::size_t p = 0; p < folded.size(); ++p)
        folded[p] = counts[p] > 0 ? folded[p] / counts[p] : 0.0;
    std::vector<double> window(kLinesPerMinute, 0.0);
    int phases = std::min(rows, kLinesPerMinute);
    for (int p = 0; p < phases; ++p) {
        for (int k = 0; k < kMarkerLines; ++k)
            window[static_cast<std::size_t>(p)] +=
                folded[static_cast<std::size_t>((p + k) % phases)];
    }
    int best = static_cast<int>(std::max_element(window.begin(), window.begin() + phases) -
                                window.begin());
    // The noise: the windows away from the best one.
    std::vector<double> others;
    for (int p = 0; p < phases; ++p) {
        int apart = std::abs(p - best);
        apart = std::min(apart, phases - apart);
        if (apart > kMarkerLines + 2) others.push_back(window[static_cast<std::size_t>(p)]);
    }
    if (others.size() < 8) return std::nullopt;
    double centre = median(others);
    std::vector<double> spread;
    for (double w : others) spread.push_back(std::abs(w - centre));
    double sigma = 1.4826 * median(spread);
    if (sigma <= 0.0) sigma = 1e-6;
    double strength = (window[static_cast<std::size_t>(best)] - centre) / sigma;
    if (strength < kStandsOut) return std::nullopt;

    // The marker's first line: the first near the best window that stands out by half as much
    // as the window's lines do (a marker may be longer than the window).
    double half = window[static_cast<std::size_t>(best)] / kMarkerLines / 2.0;
    for (int back = 3; back > 0; --back) {
        int p = ((best - back) % phases + phases) % phases;
        if (folded[static_cast<std::size_t>(p)] > half) {
            bool joined = true;
            for (int q = p; q != best; q = (q + 1) % phases)
                joined = joined && folded[static_cast<std::size_t>(q)] > half;
            if (joined) {
                best = p;
                break;
            }
        }
    }
    MinuteMarkers markers;
    markers.firstMarkerLine = best;
    markers.strength = strength;
    // Each minute's own marker: does it stand out of that minute's own lines?
    for (int start = best; start < rows; start += kLinesPerMinute) {
        ++markers.minutes;
        double own = 0.0;
        for (int k = 0; k < kMarkerLines && start + k < rows; ++k)
            own += outstanding[static_cast<std::size_t>(start + k)];
        std::vector<double> rest;
        for (int r = std::max(0, start - kLinesPerMinute / 2);
             r < std::min(rows, start + kLinesPerMinute / 2); ++r) {
            if (r < start - 2 || r > start + kMarkerLines + 2)
                rest.push_back(outstanding[static_cast<std::size_t>(r)]);
        }
        if (rest.empty()) continue;
        double restCentre = median(rest);
        std::vector<double> restSpread;
        for (double v : rest) restSpread.push_back(std::abs(v - restCentre));
        double restSigma = std::max(1e-6, 1.4826 * median(restSpread));
        if ((own / kMarkerLines - restCentre) / restSigma > kStandsOut) ++markers.markersSeen;
    }
    return markers;
}

double markerCorrectionSeconds(const MinuteMarkers& markers, double firstLineSeconds) {
    double markerAt = firstLineSeconds + markers.firstMarkerLine * 0.5;
    double minute = std::round(markerAt / 60.0) * 60.0;
    return minute - markerAt;
}

} // namespace geo

#include "denoise/word_noise.h"

#include <algorithm>
#include <vector>

#include "apt/apt_format.h"

using images::GreyPicture;

namespace denoise {

namespace {

constexpr int kEdgeWords = 4; // left out at each side of a space: the sync and picture bleed in
// The median absolute deviation of a Gaussian is 0.6745 of its standard deviation.
constexpr double kMadToSigma = 1.0 / 0.6745;

double medianOf(std::vector<double>& values) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

std::optional<double> wordNoise(const GreyPicture& aptPicture) {
    if (aptPicture.width != apt::kWordsPerLine || aptPicture.height == 0) return std::nullopt;
    std::vector<double> spreads, words, deviations;
    spreads.reserve(static_cast<std::size_t>(aptPicture.height) * 2);
    for (int y = 0; y < aptPicture.height; ++y) {
        for (int space : {apt::kChannelA.space, apt::kChannelB.space}) {
            words.clear();
            for (int x = space + kEdgeWords; x < space + apt::kSpaceWords - kEdgeWords; ++x)
                words.push_back(aptPicture.row(y)[x]);
            const double median = medianOf(words);
            deviations.clear();
            for (double w : words) deviations.push_back(w > median ? w - median : median - w);
            spreads.push_back(medianOf(deviations) * kMadToSigma);
        }
    }
    return medianOf(spreads);
}

} // namespace denoise

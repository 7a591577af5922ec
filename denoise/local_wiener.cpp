#include "denoise/local_wiener.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "apt/apt_format.h"

using images::GreyPicture;

namespace denoise {

namespace {

// One channel's picture words, columns `from` .. `from + width - 1`: sums over the window by
// running sums of each column down the lines and across, in whole numbers so that the sums
// that are added and taken away cancel exactly.
void filterColumns(GreyPicture& picture, int from, int width, const WienerSettings& settings) {
    const int lines = picture.height, r = settings.radius;
    const auto w = static_cast<std::size_t>(width);
    std::vector<uint8_t> original(w * static_cast<std::size_t>(lines));
    for (int y = 0; y < lines; ++y)
        std::copy_n(picture.row(y) + from, width,
                    original.begin() +
                        static_cast<std::ptrdiff_t>(w * static_cast<std::size_t>(y)));
    auto at = [&](int x, int y) {
        return static_cast<long>(
            original[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]);
    };
    std::vector<long> columnSum(w, 0), columnSquares(w, 0);
    // The column sums of the lines y - r .. y + r, kept as y moves down.
    for (int y = 0; y <= std::min(r, lines - 1); ++y) {
        for (int x = 0; x < width; ++x)
            columnSum[static_cast<std::size_t>(x)] += at(x, y),
                columnSquares[static_cast<std::size_t>(x)] += at(x, y) * at(x, y);
    }
    for (int y = 0; y < lines; ++y) {
        const int top = std::max(0, y - r), bottom = std::min(lines - 1, y + r);
        const long rows = bottom - top + 1;
        long sum = 0, squares = 0;
        for (int x = 0; x <= std::min(r, width - 1); ++x)
            sum += columnSum[static_cast<std::size_t>(x)],
                squares += columnSquares[static_cast<std::size_t>(x)];
        uint8_t* out = picture.row(y) + from;
        for (int x = 0; x < width; ++x) {
            const int left = std::max(0, x - r), right = std::min(width - 1, x + r);
            const auto n = static_cast<double>(rows * (right - left + 1));
            const double mean = static_cast<double>(sum) / n;
            const double variance = std::max(0.0, static_cast<double>(squares) / n - mean * mean);
            const double keep = variance > settings.noiseVariance
                                    ? (variance - settings.noiseVariance) / variance
                                    : 0.0;
            const double value = mean + keep * (static_cast<double>(at(x, y)) - mean);
            out[x] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
            if (x + r + 1 < width)
                sum += columnSum[static_cast<std::size_t>(x + r + 1)],
                    squares += columnSquares[static_cast<std::size_t>(x + r + 1)];
            if (x - r >= 0)
                sum -= columnSum[static_cast<std::size_t>(x - r)],
                    squares -= columnSquares[static_cast<std::size_t>(x - r)];
        }
        if (y + r + 1 < lines) {
            for (int x = 0; x < width; ++x)
                columnSum[static_cast<std::size_t>(x)] += at(x, y + r + 1),
                    columnSquares[static_cast<std::size_t>(x)] +=
                    at(x, y + r + 1) * at(x, y + r + 1);
        }
        if (y - r >= 0) {
            for (int x = 0; x < width; ++x)
                columnSum[static_cast<std::size_t>(x)] -= at(x, y - r),
                    columnSquares[static_cast<std::size_t>(x)] -= at(x, y - r) * at(x, y - r);
        }
    }
}

} // namespace

void filterChannelWords(GreyPicture& aptPicture, const apt::ChannelLayout& channel,
                        const WienerSettings& settings) {
    if (aptPicture.width != apt::kWordsPerLine || settings.radius < 1 ||
        !(settings.noiseVariance > 0))
        return;
    filterColumns(aptPicture, channel.image, apt::kImageWords, settings);
}

void filterPictureWords(GreyPicture& aptPicture, const WienerSettings& settings) {
    for (const apt::ChannelLayout& channel : {apt::kChannelA, apt::kChannelB})
        filterChannelWords(aptPicture, channel, settings);
}

} // namespace denoise

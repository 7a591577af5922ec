#include "png/line_resampler.h"

#include <algorithm>
#include <cmath>

namespace {

// The integral of the stream from its start to `at`, the stream held constant over each pixel
// and, beyond its ends, at its first and last pixel.
struct StreamIntegral {
    std::span<const uint8_t> pixels;
    std::vector<double> sums;

    double operator()(double at) const {
        auto size = static_cast<double>(pixels.size());
        if (at < 0) return at * pixels.front();
        if (at >= size) return sums.back() + (at - size) * pixels.back();
        auto whole = static_cast<std::size_t>(at);
        return sums[whole] + (at - static_cast<double>(whole)) * pixels[whole];
    }
};

} // namespace

GreyPicture resampleLines(std::span<const uint8_t> pixels, const std::vector<double>& starts,
                          double period, int width) {
    GreyPicture picture = makePicture(width, static_cast<int>(starts.size()));
    if (pixels.empty()) return picture;
    StreamIntegral integral{pixels, std::vector<double>(pixels.size() + 1, 0.0)};
    for (std::size_t i = 0; i < pixels.size(); ++i) integral.sums[i + 1] = integral.sums[i] + pixels[i];
    double step = period / width;
    // A pixel comes from two samples one sample apart, so the pixels that straddle the edge of
    // an output value mix it with its neighbour: the mean is taken over the value's share less
    // half a pixel at either end, but never over less than one pixel.
    double aperture = step > 2.0 ? step - 1.0 : std::min(step, 1.0);
    for (std::size_t line = 0; line < starts.size(); ++line) {
        uint8_t* row = picture.row(static_cast<int>(line));
        for (int x = 0; x < width; ++x) {
            double centre = starts[line] + (x + 0.5) * step;
            double value = (integral(centre + 0.5 * aperture) - integral(centre - 0.5 * aperture)) / aperture;
            row[x] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
        }
    }
    return picture;
}

GreyPicture cutLines(std::span<const uint8_t> pixels, int width) {
    int lines = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
    GreyPicture picture = makePicture(width, lines);
    std::copy_n(pixels.begin(), picture.pixels.size(), picture.pixels.begin());
    return picture;
}

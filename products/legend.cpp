#include "products/legend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>

#include "products/bitmap_font.h"
#include "products/colour_maps.h"

using images::ColourPicture;
using images::makeColourPicture;

namespace products {

namespace {

constexpr ColourPicture::Colour kGround{24, 24, 24};
constexpr ColourPicture::Colour kInk{235, 235, 235};
constexpr int kMargin = 32; // cells left free at each end for the labels
constexpr int kBarTop = 4, kBarHeight = 14, kTickHeight = 4, kLabelTop = 25;
constexpr int kLabelScale = 2;
constexpr int kLabelSpacing = 72; // cells at least between two labels

std::string celsiusLabel(int celsius) {
    return std::to_string(celsius) + "\xc2\xb0"
                                     "C";
}

} // namespace

std::pair<double, double> spanOf(const std::vector<double>& values) {
    std::vector<double> known;
    std::copy_if(values.begin(), values.end(), std::back_inserter(known),
                 [](double v) { return std::isfinite(v); });
    if (known.empty()) return {std::nan(""), std::nan("")};
    auto at = [&](double share) {
        return known.begin() +
               static_cast<std::ptrdiff_t>(share * static_cast<double>(known.size() - 1));
    };
    auto low = at(0.01), high = at(0.99);
    std::nth_element(known.begin(), low, known.end());
    double lowest = *low;
    // What lies past the low end is all at least as warm: the high end is found among it alone.
    if (high == low) return {lowest, lowest};
    std::nth_element(low + 1, high, known.end());
    return {lowest, *high};
}

TemperatureScale scaleFor(std::pair<double, double> span) {
    auto [low, high] = span;
    if (std::isnan(low)) return {kZeroCelsius - 60, kZeroCelsius + 40};
    double cold = std::floor((low - kZeroCelsius) / 10.0) * 10.0;
    double warm = std::ceil((high - kZeroCelsius) / 10.0) * 10.0;
    if (warm <= cold) warm = cold + 10.0;
    return {cold + kZeroCelsius, warm + kZeroCelsius};
}

ColourPicture::Colour colourOf(const TemperatureScale& scale, double kelvin) {
    if (!std::isfinite(kelvin)) return {0, 0, 0};
    return temperatureColour((kelvin - scale.coldest) / (scale.warmest - scale.coldest));
}

ColourPicture drawLegend(const TemperatureScale& scale, int width) {
    ColourPicture legend = makeColourPicture(width, kLegendHeight, kGround);
    int barWidth = std::max(2, width - 2 * kMargin);
    auto xOf = [&](double kelvin) {
        return kMargin +
               static_cast<int>(std::lround((kelvin - scale.coldest) /
                                            (scale.warmest - scale.coldest) * (barWidth - 1)));
    };
    for (int x = 0; x < barWidth; ++x) {
        double kelvin = scale.coldest + (scale.warmest - scale.coldest) * x / (barWidth - 1);
        for (int y = kBarTop; y < kBarTop + kBarHeight; ++y)
            legend.set(kMargin + x, y, colourOf(scale, kelvin));
    }
    auto cold = static_cast<int>(std::lround(scale.coldest - kZeroCelsius));
    auto warm = static_cast<int>(std::lround(scale.warmest - kZeroCelsius));
    // The finest step of whole degrees that leaves room between the labels.
    int step = 100;
    for (int candidate : {5, 10, 20, 25, 50, 100}) {
        if (static_cast<double>(barWidth) * candidate / std::max(1, warm - cold) >= kLabelSpacing) {
            step = candidate;
            break;
        }
    }
    int first = static_cast<int>(std::ceil(static_cast<double>(cold) / step)) * step;
    for (int celsius = first; celsius <= warm; celsius += step) {
        int x = xOf(celsius + kZeroCelsius);
        for (int y = kBarTop + kBarHeight; y < kBarTop + kBarHeight + kTickHeight; ++y)
            legend.set(x, y, kInk);
        std::string label = celsiusLabel(celsius);
        drawText(legend, x - textWidth(label, kLabelScale) / 2, kLabelTop, label, kLabelScale,
                 kInk);
    }
    return legend;
}

} // namespace products

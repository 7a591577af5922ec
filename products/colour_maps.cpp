#include "products/colour_maps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using images::ColourPicture;

namespace products {

namespace {

struct Rgb {
    double r, g, b; // linear light, 0..1 inside the gamut
};

// Oklab (lightness, a, b) to linear sRGB.
Rgb fromOklab(double lightness, double a, double b) {
    double l = lightness + 0.3963377774 * a + 0.2158037573 * b;
    double m = lightness - 0.1055613458 * a - 0.0638541728 * b;
    double s = lightness - 0.0894841775 * a - 1.2914855480 * b;
    l = l * l * l, m = m * m * m, s = s * s * s;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

bool inGamut(const Rgb& c) {
    constexpr double kSlack = 1e-9;
    return c.r >= -kSlack && c.r <= 1 + kSlack && c.g >= -kSlack && c.g <= 1 + kSlack &&
           c.b >= -kSlack && c.b <= 1 + kSlack;
}

uint8_t encode(double linear) {
    linear = std::clamp(linear, 0.0, 1.0);
    double encoded =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(encoded * 255.0));
}

ColourPicture::Colour toColour(const Rgb& c) { return {encode(c.r), encode(c.g), encode(c.b)}; }

// Lightness, chroma and hue (degrees); chroma gives way where the colour would leave the gamut.
Rgb fromLch(double lightness, double chroma, double hueDegrees) {
    double hue = hueDegrees * std::numbers::pi / 180.0;
    Rgb colour = fromOklab(lightness, chroma * std::cos(hue), chroma * std::sin(hue));
    if (inGamut(colour)) return colour;
    double inside = 0, outside = chroma;
    for (int step = 0; step < 30; ++step) {
        double middle = (inside + outside) / 2;
        (inGamut(fromOklab(lightness, middle * std::cos(hue), middle * std::sin(hue))) ? inside
                                                                                       : outside) =
            middle;
    }
    return fromOklab(lightness, inside * std::cos(hue), inside * std::sin(hue));
}

double smoothStep(double from, double to, double x) {
    double t = std::clamp((x - from) / (to - from), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Rgb mix(const Rgb& a, const Rgb& b, double share) {
    return {a.r + (b.r - a.r) * share, a.g + (b.g - a.g) * share, a.b + (b.b - a.b) * share};
}

ColourPicture::Colour scaleColour(double t) {
    double lightness = 0.28 + 0.66 * t;
    double chroma = 0.09 + 0.07 * std::sin(std::numbers::pi * t);
    double hue = 300.0 - 205.0 * t; // violet, blue, teal, green, yellow
    return toColour(fromLch(lightness, chroma, hue));
}

ColourPicture::Colour mixedColour(double v, double c) {
    Rgb sea = fromLch(0.30 + 0.25 * v, 0.10, 255.0);
    Rgb land = fromLch(0.45 + 0.35 * v, 0.09, 130.0 - 60.0 * smoothStep(0.2, 0.45, v));
    // Land is brighter than the sea and, by day, no colder; the cooler edge of a cloud over the
    // sea, as bright as land, stays sea.
    Rgb ground = mix(sea, land, smoothStep(0.08, 0.18, v) * (1.0 - smoothStep(0.1, 0.25, c)));
    // Bright in the visible and cold in the infrared is cloud; very cold is high cloud, bright
    // even where the visible channel is dark.
    double cloud = std::max(smoothStep(0.35, 0.7, v) * (0.45 + 0.55 * smoothStep(0.2, 0.55, c)),
                            smoothStep(0.5, 0.9, c));
    double white = 0.55 + 0.45 * std::max(v, c);
    return toColour(mix(ground, Rgb{white, white, white}, cloud));
}

// The colours are worked out once, in steps finer than a word's, since a picture asks for
// millions of them.
constexpr int kScaleSteps = 1024;
constexpr int kCompositeSteps = 256;

template <int Steps>
int stepOf(double share) {
    return static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * (Steps - 1)));
}

} // namespace

ColourPicture::Colour temperatureColour(double share) {
    static const std::vector<ColourPicture::Colour> table = [] {
        std::vector<ColourPicture::Colour> colours(kScaleSteps);
        for (int i = 0; i < kScaleSteps; ++i)
            colours[static_cast<std::size_t>(i)] =
                scaleColour(static_cast<double>(i) / (kScaleSteps - 1));
        return colours;
    }();
    return table[static_cast<std::size_t>(stepOf<kScaleSteps>(share))];
}

ColourPicture::Colour compositeColour(double visible, double coldness) {
    static const std::vector<ColourPicture::Colour> table = [] {
        std::vector<ColourPicture::Colour> colours(kCompositeSteps * kCompositeSteps);
        for (int v = 0; v < kCompositeSteps; ++v) {
            for (int c = 0; c < kCompositeSteps; ++c) {
                colours[static_cast<std::size_t>(v * kCompositeSteps + c)] =
                    mixedColour(static_cast<double>(v) / (kCompositeSteps - 1),
                                static_cast<double>(c) / (kCompositeSteps - 1));
            }
        }
        return colours;
    }();
    return table[static_cast<std::size_t>(stepOf<kCompositeSteps>(visible) * kCompositeSteps +
                                          stepOf<kCompositeSteps>(coldness))];
}

} // namespace products

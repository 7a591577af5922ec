#pragma once

#include <utility>
#include <vector>

#include "images/colour_picture.h"

// The colour scale of a temperature picture, and its legend: a bar of the colours with the
// temperatures in degrees Celsius beneath.
namespace products {

inline constexpr double kZeroCelsius = 273.15;

struct TemperatureScale {
    double coldest = 0; // kelvin at the scale's cold end
    double warmest = 0; // and at its warm end
};

// The 1st and 99th percentiles of the values that are numbers (not numbers themselves when
// there are none): what a picture shows, without the few words at its edges that take in the
// sync or the telemetry beside them.
std::pair<double, double> spanOf(const std::vector<double>& values);

// Whole tens of degrees Celsius around the temperatures shown (`spanOf` them), so that the
// colours spread over what the picture holds; where there were none the scale runs from -60 to
// +40 degrees.
TemperatureScale scaleFor(std::pair<double, double> span);

images::ColourPicture::Colour colourOf(const TemperatureScale& scale, double kelvin);

inline constexpr int kLegendHeight = 44;

// A legend `width` cells wide and kLegendHeight high.
images::ColourPicture drawLegend(const TemperatureScale& scale, int width);

} // namespace products

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apt/grey_picture.h"
#include "geo/pass_geolocation.h"
#include "geography/geography_settings.h"
#include "products/picture_products.h"
#include "result/result.h"

// A decoded picture's pass: which satellite and when (given, or from the recording), the nearest
// elements, the minute markers' word on the time, every word on the ground; and the map and the
// control points made from it.
namespace geography {

struct PictureQuestion {
    std::optional<int> satellite;  // --satellite, else from the recording's name
    std::string recording;         // as given; "-" for standard input
    double durationSeconds = 0.0;  // the recording's
    double firstLineSeconds = 0.0; // the picture's first line, after the recording's first sample
};

struct PictureGeography {
    int satellite = 0; // 15, 18, 19
    geo::PassGeolocation pass;
    std::vector<std::string> report; // a line each, for the user
};

struct GeographyError {
    enum class Kind { Satellite, StartTime, Elements, Orbit, Map, Output } kind;
    std::string message;
};

// `words`: the picture as received, 2080-word lines.
tulma::Result<PictureGeography, GeographyError> locatePicture(const PictureQuestion& question,
                                                              const GeographySettings& settings,
                                                              const GreyPicture& words);

// Whether the pass is turned by default: a northbound pass comes upside down.
products::Orientation orientationFor(const PictureGeography& geography,
                                     const GeographySettings& settings,
                                     products::Orientation asked);

// The map painted on the products' picture (a grey one becomes RGB), the control points written
// where --geolocation says; the report's lines added. `inputs` may not be written over.
std::optional<GeographyError>
finishPicture(products::PictureProducts& made, const products::ProductSettings& products,
              const PictureGeography& geography, const GeographySettings& settings,
              const std::vector<std::string>& inputs, std::vector<std::string>& report);

} // namespace geography

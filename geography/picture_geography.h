#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geo/pass_geolocation.h"
#include "geography/geography_error.h"
#include "geography/geography_settings.h"
#include "images/grey_picture.h"
#include "orbit/utc_time.h"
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
    // What a baseband recording says of itself, and who says so ("the auxi chunk", "SDR#'s
    // name"): its radio's centre frequency (Hz) and where about it the carrier was seen, a
    // source of the satellite; its first pair's time, trusted before the name's.
    std::optional<double> centreFrequency;
    std::optional<double> carrierOffset; // Hz from the centre
    std::string centreFrom;
    std::optional<orbit::UtcTime> recordedStart;
    std::string startFrom;
};

struct PictureGeography {
    int satellite = 0;         // 15, 18, 19
    orbit::UtcTime firstLine;  // the picture's first line, the minute markers' correction made
    std::string startFrom;     // what told the start: "SDR# name \"20210312_102000Z\", UTC"
    orbit::UtcTime start;      // the start as told, before the minute markers' correction
    bool startGuessed = false; // only a file's modification time told it
    // What told the start, a fixed word ("given", "recording", "file-name", "bext",
    // "info-creation", "modification-time"), and in the report's words ("given").
    std::string startSource, startDetail;
    // What told the satellite, a fixed word ("given", "file-name", "file-name-frequency",
    // "recorded-carrier", "recorded-centre"), and what it read ("19", "noaa_19").
    std::string satelliteFrom;
    std::string satelliteEvidence;
    geo::PassGeolocation pass;
    std::vector<std::string> report; // a line each, for the user
};

// `words`: the picture as received, 2080-word lines.
tulma::Result<PictureGeography, GeographyError> locatePicture(const PictureQuestion& question,
                                                              const GeographySettings& settings,
                                                              const images::GreyPicture& words);

// Whether the pass is turned by default: a northbound pass comes upside down.
products::Orientation orientationFor(const PictureGeography& geography,
                                     const GeographySettings& settings,
                                     products::Orientation asked);

// The products calibrated with the figures in force on the pass's day, unless --date gave one.
void datePass(const PictureGeography& geography, products::ProductSettings& products);

// The map painted on the products' picture (a grey one takes a palette of its greys and the
// map's colours, or becomes RGB where they do not fit), the control points written
// where --geolocation says; the report's lines added. `inputs` may not be written over.
tulma::Result<void, GeographyError>
finishPicture(products::PictureProducts& made, const products::ProductSettings& products,
              const PictureGeography& geography, const GeographySettings& settings,
              const std::vector<std::string>& inputs, std::vector<std::string>& report);

} // namespace geography

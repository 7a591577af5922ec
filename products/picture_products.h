#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "images/colour_picture.h"
#include "images/grey_picture.h"
#include "products/channel_select.h"
#include "products/orientation.h"
#include "products/percentile_stretch.h"
#include "products/satellite.h"
#include "products/sensor_track.h"
#include "result/result.h"

// What a picture of 2080-word APT lines becomes: its telemetry read and reported, its levels
// made words again, the calibrated temperature or albedo of a channel, a false-colour composite,
// turned the right way up and enhanced. One call does it all, for every tool that makes pictures.
namespace products {

enum class Product { Picture, Temperature, Albedo, FalseColour };

// Off: each word as it came; Auto: the picture words filtered where the noise measured on the
// space words calls for it; Strong: more so, whatever the noise.
enum class Denoise { Off, Auto, Strong };

struct ProductSettings {
    bool telemetry = false; // report each frame's wedges and what they tell
    bool normalize = false; // Picture: levels as words, from the wedges or else the percentiles;
                            // the other products take their words from the wedges anyway
    std::optional<Satellite> satellite; // whose calibration figures serve; the picture cannot tell
    std::optional<std::chrono::year_month_day> passDate; // picks the visible figures in force then
    std::string passDateFrom; // what told it, for the report: "the date of --date", ...
    Product product = Product::Picture;
    bool keepTemperatures = false; // hand back the temperature of every picture word
    Orientation orientation;
    bool equalize = false;                // Picture only
    double gamma = 1.0;                   // Picture only
    PictureHalf half = PictureHalf::Both; // Picture only: keep one channel's half of the line
    Denoise denoise = Denoise::Auto;
    // The calibrated products (temperatures, their table, albedo, false colour) keep each word's
    // own value unless the denoising was asked for by name.
    bool denoiseAsked = false;
};

// The gammas --gamma takes: 0.1 to 10.
inline bool gammaAllowed(double gamma) { return gamma >= 0.1 && gamma <= 10.0; }

enum class ProductProblem {
    NotAptLines,
    BadSettings,
    NoFrame,
    NoThermalChannel,
    NoVisibleChannel,
    NoCalibration,
    LostTelemetry, // the PRT words at the rails: no black body to calibrate with
};

struct ProductError {
    ProductProblem problem;
    std::string message;
};

// Whether the settings can go together; the error (BadSettings) tells the user why not.
tulma::Result<void, ProductError> checkSettings(const ProductSettings& settings);

struct TemperatureTable {
    int width = 0; // picture words a line
    int lines = 0;
    std::vector<double> kelvin; // row after row; not a number where a word means no temperature
};

// What the report's lines of the channels and the telemetry tell, as figures.
struct ProductFacts {
    bool framesFound = false;                     // a telemetry frame was read
    std::array<std::optional<Sensor>, 2> sensors; // A, B: what most frames name
    std::array<std::vector<SensorChange>, 2>
        sensorChanges;                                  // A, B: where a channel's sensor changed
    std::vector<std::optional<double>> blackBodyKelvin; // per frame, where its telemetry tells
    // The grey picture's contrast: from the telemetry wedges (per channel, A and B) or from the
    // percentiles of the whole picture; neither for the other products.
    std::optional<std::array<PercentileStretch, 2>> wedgeContrast;
    int wedgeFrames = 0;
    std::optional<PercentileStretch> percentileContrast;
};

struct PictureProducts {
    std::vector<std::string> report; // what was found and made, a line each, for the user
    ProductFacts facts;
    // Picture: the 2080-word lines; Albedo: the visible channel's picture words, grey level 255
    // standing for 100 % albedo.
    images::GreyPicture grey;
    // Temperature (with its legend below) and FalseColour.
    std::optional<images::ColourPicture> colour;
    // Where not empty, `grey` holds indices into these colours: a grey picture with a map's
    // marks, written as a palette PNG (the greys it uses and the marks' colours).
    std::vector<images::ColourPicture::Colour> palette;
    std::optional<TemperatureTable> temperatures;

    // The size of the picture to write: the colour one where there is one.
    int width() const { return colour ? colour->width : grey.width; }
    int height() const { return colour ? colour->height : grey.height; }
};

tulma::Result<PictureProducts, ProductError> makeProducts(images::GreyPicture aptPicture,
                                                          const ProductSettings& settings);

// "contrast: from the 1st and 99th percentiles, black 12.0, white 200.0"
std::string describeStretch(const PercentileStretch& stretch);

} // namespace products

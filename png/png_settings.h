#pragma once

#include <string>

#include "apt/apt_format.h"
#include "formats/sample_formats.h"
#include "geography/geography_settings.h"
#include "products/picture_products.h"

namespace png {

using PictureHalf = products::PictureHalf;

// Everything tulma-png is told on its command line.
struct PngSettings {
    std::string input;      // tulma's raw output
    std::string output;     // the PNG
    int width = 0;          // --width; 0 when not given
    bool findLines = false; // --auto
    bool apt = false;
    bool normalize = false;
    PictureHalf channel = PictureHalf::Both;
    bool channelGiven = false;
    std::string tulmaArguments; // how tulma ran, as its arguments (--tulma)
    bool tulmaGiven = false;    // false: those start values are assumed
    long vocBlockSamples = sample_formats::kVocBlockSamples;
    // The products of a picture of APT lines: --telemetry, --satellite, --product, --rotate,
    // --flip, --mirror, --equalize and --gamma; the half and --normalize come from above.
    products::ProductSettings products;
    bool productsGiven = false; // any of those options: they need --apt
    std::string temperatureCsv; // --temperature-csv: where the temperature of every word goes
    geography::GeographySettings geography; // --tle and the map: where the pass lies (with --apt)
    bool geographyGiven = false;

    int lineWidth() const { return width > 0 ? width : apt::kSamplesPerLine; }
    products::ProductSettings productSettings() const {
        products::ProductSettings all = products;
        all.normalize = normalize;
        all.half = channel;
        all.keepTemperatures = !temperatureCsv.empty();
        return all;
    }
};

} // namespace png

#include "product_options/product_options.h"

#include "products/visible_figures.h"

using startup::GivenOption;
using startup::KnownOption;
using startup::parseNumber;

namespace products {

namespace {

constexpr KnownOption kOptions[] = {
    {"telemetry", false}, {"satellite", true}, {"product", true}, {"temperature-csv", true},
    {"rotate", false},    {"flip", false},     {"mirror", false}, {"equalize", false},
    {"gamma", true},      {"date", true},      {"denoise", true},
};

} // namespace

std::span<const KnownOption> productOptions() { return kOptions; }

std::vector<KnownOption> withProductOptions(std::span<const KnownOption> options) {
    std::vector<KnownOption> all(options.begin(), options.end());
    all.insert(all.end(), std::begin(kOptions), std::end(kOptions));
    return all;
}

std::string productOptionsHelp() {
    return "  --telemetry        print each telemetry frame's wedges of A and B and the sensors\n"
           "                     they name (with --satellite: the black body's temperature too)\n"
           "  --satellite N      15, 18 or 19: whose calibration to use (needed for temperatures\n"
           "                     and albedo; the telemetry cannot tell the satellite)\n"
           "  --product P        temperature (the infrared channel in false colour with a legend\n"
           "                     in degrees Celsius), albedo (the visible channel, approximate) "
           "or\n"
           "                     false-colour (visible and infrared together)\n"
           "  --denoise MODE     off, auto (default: where the noise calls for it) or strong:\n"
           "                     the picture words filtered; temperatures, their table and\n"
           "                     albedo keep each word's own value unless it is given\n"
           "  --date YYYY-MM-DD  the day of the pass: the visible calibration in force then\n"
           "                     (default: the newest set at hand)\n"
           "  --temperature-csv FILE  the temperature of every word of the infrared channel, in\n"
           "                     kelvin, a line of the picture per line\n"
           "  --rotate           turn the picture by 180 degrees (a northbound pass), each\n"
           "                     channel in its half\n"
           "  --flip             turn it upside down\n"
           "  --mirror           mirror it left to right\n"
           "  --equalize         histogram equalisation of each channel's picture words\n"
           "  --gamma G          brighten (G above 1) or darken the picture words (0.1 to 10)\n";
}

tulma::Result<bool, ProductOptionError> readProductOption(const GivenOption& option,
                                                          ProductSettings& settings,
                                                          std::string& temperatureCsv) {
    const std::string_view name = option.name;
    const std::string& value = option.value;
    if (name == "telemetry") {
        settings.telemetry = true;
    } else if (name == "rotate") {
        settings.orientation.rotate = true;
    } else if (name == "flip") {
        settings.orientation.flip = true;
    } else if (name == "mirror") {
        settings.orientation.mirror = true;
    } else if (name == "equalize") {
        settings.equalize = true;
    } else if (name == "satellite") {
        int satellite = 0;
        if (!parseNumber(value, satellite) || !satelliteOfNumber(satellite)) {
            return tulma::fail(
                ProductOptionError{"bad value for --satellite: '" + value + "' (15, 18 or 19)"});
        }
        settings.satellite = satelliteOfNumber(satellite);
    } else if (name == "product") {
        if (value == "temperature")
            settings.product = Product::Temperature;
        else if (value == "albedo")
            settings.product = Product::Albedo;
        else if (value == "false-colour" || value == "false-color")
            settings.product = Product::FalseColour;
        else {
            return tulma::fail(ProductOptionError{"bad value for --product: '" + value +
                                                  "' (temperature, albedo or false-colour)"});
        }
    } else if (name == "denoise") {
        if (value == "off")
            settings.denoise = Denoise::Off;
        else if (value == "auto")
            settings.denoise = Denoise::Auto;
        else if (value == "strong")
            settings.denoise = Denoise::Strong;
        else {
            return tulma::fail(ProductOptionError{"bad value for --denoise: '" + value +
                                                  "' (off, auto or strong)"});
        }
        settings.denoiseAsked = true;
    } else if (name == "date") {
        auto date = dateOfText(value);
        if (!date) {
            return tulma::fail(ProductOptionError{"bad value for --date: '" + value +
                                                  "' (a day as YYYY-MM-DD, 2024-06-30 say)"});
        }
        settings.passDate = date;
        settings.passDateFrom = "the date of --date";
    } else if (name == "temperature-csv") {
        temperatureCsv = value;
    } else if (name == "gamma") {
        double gamma = 0;
        if (!parseNumber(value, gamma) || !gammaAllowed(gamma)) {
            return tulma::fail(
                ProductOptionError{"bad value for --gamma: '" + value + "' (0.1 to 10)"});
        }
        settings.gamma = gamma;
    } else {
        return false;
    }
    return true;
}

} // namespace products

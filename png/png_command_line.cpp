#include "png/png_command_line.h"

#include <vector>

#include "geography/geography_options.h"
#include "product_options/product_options.h"

using startup::GivenOption;
using startup::KnownOption;
using startup::parseArguments;
using startup::ParsedArguments;
using startup::parseNumber;
using startup::ToolRequest;

namespace {

constexpr KnownOption kOptions[] = {
    {"width", true},      {"auto", false}, {"apt", false},  {"channel", true},
    {"normalize", false}, {"tulma", true}, {"block", true},
};

} // namespace

namespace png {

std::string pngUsage() {
    return "Usage: tulma-png [OPTION]... INPUT OUTPUT.png\n"
           "Turns tulma's raw output (one byte a pixel) into an 8-bit greyscale PNG.\n"
           "INPUT or OUTPUT may be - for standard input or output (the report then goes to\n"
           "standard error).\n"
           "\n"
           "  --width N          lines of N pixels each (default 4800)\n"
           "  --auto             find the line period and Sync A in every line, cut each line at\n"
           "                     its sync, and print the period, the skew, the share of lines\n"
           "                     with a sync and the /C and /F that give straight lines at source\n"
           "  --apt              resample each line to the 2080 words of an APT line\n"
           "  --channel a|b|both with --apt: keep channel A's half, B's half or both (default)\n"
           "  --normalize        stretch the contrast from the telemetry wedges when they are\n"
           "                     found, otherwise from the 1st and 99th percentiles\n"
           "  --tulma \"ARGS\"     how tulma ran, as its arguments, quoted as in a shell where a\n"
           "                     name holds a space; it must match the run. Without it the .WAV\n"
           "                     start values are assumed (/E+0 /O+0 /C-480 /F+0), and --auto\n"
           "                     says so; --auto's suggestion starts from these factors\n"
           "  --block N          samples per .VOC sound block of that run (default 32762)\n"
           "\n"
           "With --apt, the products of the picture:\n" +
           products::productOptionsHelp() +
           "\n"
           "With --apt, where the pass lies (the satellite from --satellite or INPUT's name):\n" +
           geography::geographyOptionsHelp();
}

tulma::Result<ToolRequest, PngOptionsError>
readPngCommandLine(PngSettings& settings, std::span<const std::string_view> arguments) {
    using Kind = PngOptionsError::Kind;
    auto refuse = [](Kind kind, std::string message) {
        return tulma::fail(PngOptionsError{kind, std::move(message)});
    };
    std::vector<KnownOption> known = products::withProductOptions(kOptions);
    known.insert(known.end(), geography::geographyOptions().begin(),
                 geography::geographyOptions().end());
    auto read = parseArguments(known, arguments);
    if (!read) return refuse(Kind::BadOption, read.error().message);
    const ParsedArguments& parsed = *read;
    if (parsed.request != ToolRequest::Run) return parsed.request;
    for (const GivenOption& option : parsed.options) {
        const std::string_view name = option.name;
        const std::string& value = option.value;
        long number = 0;
        auto product =
            products::readProductOption(option, settings.products, settings.temperatureCsv);
        if (!product) return refuse(Kind::BadOption, product.error().message);
        if (*product) {
            settings.productsGiven = true;
            continue;
        }
        auto place = geography::readGeographyOption(option, settings.geography);
        if (!place) return refuse(Kind::BadOption, place.error().message);
        if (*place) {
            settings.geographyGiven = true;
            continue;
        }
        if (name == "auto") {
            settings.findLines = true;
        } else if (name == "apt") {
            settings.apt = true;
        } else if (name == "normalize") {
            settings.normalize = true;
        } else if (name == "width") {
            if (!parseNumber(value, number) || number < 1 || number > 1000000) {
                return refuse(Kind::BadValue,
                              "bad value for --width: '" + value + "' (1 to 1000000 pixels)");
            }
            settings.width = static_cast<int>(number);
        } else if (name == "block") {
            if (!parseNumber(value, number) || number < 3 || number > 32766) {
                return refuse(Kind::BadValue,
                              "bad value for --block: '" + value + "' (3 to 32766 samples)");
            }
            settings.vocBlockSamples = number;
        } else if (name == "channel") {
            std::optional<PictureHalf> half = products::parsePictureHalf(value);
            if (!half) {
                return refuse(Kind::BadValue,
                              "bad value for --channel: '" + value + "' (a, b or both)");
            }
            settings.channel = *half;
            settings.channelGiven = true;
        } else if (name == "tulma") {
            settings.tulmaArguments = value;
            settings.tulmaGiven = true;
        }
    }
    if (parsed.names.size() != 2) {
        return refuse(Kind::Names, parsed.names.size() < 2
                                       ? "an input and an output name are needed"
                                       : "more than two names");
    }
    settings.input = parsed.names[0];
    settings.output = parsed.names[1];
    if (settings.findLines && settings.width > 0) {
        return refuse(Kind::Conflict,
                      "--width and --auto do not go together: --auto finds the lines itself");
    }
    if (settings.channelGiven && !settings.apt) {
        return refuse(Kind::Conflict,
                      "--channel needs --apt, which lays the line out as APT words");
    }
    if (settings.productsGiven && !settings.apt) {
        return refuse(Kind::Conflict, "--telemetry, --satellite, --product, --temperature-csv, "
                                      "--rotate, --flip, --mirror, --equalize and "
                                      "--gamma need --apt, which lays the line out as APT words");
    }
    if (settings.geographyGiven && !settings.apt) {
        return refuse(
            Kind::Conflict,
            "--tle and the map's options need --apt, which lays the line out as APT words");
    }
    if (auto checked = geography::checkGeographyOptions(settings.geography); !checked) {
        return refuse(Kind::BadOption, checked.error().message);
    }
    if (settings.temperatureCsv == "-" && settings.output == "-") {
        return refuse(Kind::Conflict,
                      "the picture and the temperature table cannot both go to standard output");
    }
    if (auto checked = products::checkSettings(
            geography::withNamedSatellite(settings.productSettings(), settings.geography));
        !checked) {
        return refuse(Kind::BadOption, checked.error().message);
    }
    return ToolRequest::Run;
}

} // namespace png

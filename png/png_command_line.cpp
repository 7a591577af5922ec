#include "png/png_command_line.h"

#include <vector>

namespace {

constexpr KnownOption kOptions[] = {
    {"width", true}, {"auto", false},  {"apt", false},  {"channel", true},
    {"normalize", false}, {"tulma", true}, {"block", true}, {"telemetry", false},
    {"satellite", true}, {"product", true}, {"temperature-csv", true}, {"rotate", false},
    {"flip", false}, {"mirror", false}, {"equalize", false}, {"gamma", true},
};

} // namespace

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
           "With --apt, the products of the picture:\n"
           "  --telemetry        print each telemetry frame's wedges of A and B and the sensors\n"
           "                     they name (with --satellite: the black body's temperature too)\n"
           "  --satellite N      15, 18 or 19: whose calibration to use (needed for temperatures\n"
           "                     and albedo; the telemetry cannot tell the satellite)\n"
           "  --product P        temperature (the infrared channel in false colour with a legend\n"
           "                     in degrees Celsius), albedo (the visible channel, approximate) or\n"
           "                     false-colour (visible and infrared together)\n"
           "  --temperature-csv FILE  the temperature of every word of the infrared channel, in\n"
           "                     kelvin, a line of the picture per line\n"
           "  --rotate           turn the picture by 180 degrees (a northbound pass), each\n"
           "                     channel in its half\n"
           "  --flip             turn it upside down\n"
           "  --mirror           mirror it left to right\n"
           "  --equalize         histogram equalisation of each channel's picture words\n"
           "  --gamma G          brighten (G above 1) or darken the picture words (0.1 to 10)\n";
}

std::optional<ToolRequest> readPngCommandLine(PngSettings& settings, std::span<const std::string_view> arguments,
                                              std::string& error) {
    ParsedArguments parsed;
    if (!parseArguments(kOptions, arguments, parsed, error)) return std::nullopt;
    if (parsed.request != ToolRequest::Run) return parsed.request;
    for (const GivenOption& option : parsed.options) {
        const std::string_view name = option.name;
        const std::string& value = option.value;
        long number = 0;
        products::ProductSettings& p = settings.products;
        bool product = true;
        if (name == "telemetry") {
            p.telemetry = true;
        } else if (name == "rotate" || name == "flip" || name == "mirror") {
            (name == "rotate" ? p.orientation.rotate : name == "flip" ? p.orientation.flip : p.orientation.mirror) = true;
        } else if (name == "equalize") {
            p.equalize = true;
        } else if (name == "satellite") {
            int satellite = 0;
            if (!parseNumber(value, satellite) || !products::satelliteOfNumber(satellite)) {
                error = "bad value for --satellite: '" + value + "' (15, 18 or 19)";
                return std::nullopt;
            }
            p.satellite = products::satelliteOfNumber(satellite);
        } else if (name == "product") {
            if (value == "temperature") p.product = products::Product::Temperature;
            else if (value == "albedo") p.product = products::Product::Albedo;
            else if (value == "false-colour" || value == "false-color") p.product = products::Product::FalseColour;
            else {
                error = "bad value for --product: '" + value + "' (temperature, albedo or false-colour)";
                return std::nullopt;
            }
        } else if (name == "temperature-csv") {
            settings.temperatureCsv = value;
        } else if (name == "gamma") {
            double gamma = 0;
            if (!parseNumber(value, gamma) || !(gamma >= 0.1 && gamma <= 10.0)) {
                error = "bad value for --gamma: '" + value + "' (0.1 to 10)";
                return std::nullopt;
            }
            p.gamma = gamma;
        } else {
            product = false;
        }
        settings.productsGiven |= product;
        if (product) {
            continue;
        } else if (name == "auto") {
            settings.findLines = true;
        } else if (name == "apt") {
            settings.apt = true;
        } else if (name == "normalize") {
            settings.normalize = true;
        } else if (name == "width") {
            if (!parseNumber(value, number) || number < 1 || number > 1000000) {
                error = "bad value for --width: '" + value + "' (1 to 1000000 pixels)";
                return std::nullopt;
            }
            settings.width = static_cast<int>(number);
        } else if (name == "block") {
            if (!parseNumber(value, number) || number < 3 || number > 32766) {
                error = "bad value for --block: '" + value + "' (3 to 32766 samples)";
                return std::nullopt;
            }
            settings.vocBlockSamples = number;
        } else if (name == "channel") {
            if (value == "a" || value == "A") settings.channel = ChannelChoice::A;
            else if (value == "b" || value == "B") settings.channel = ChannelChoice::B;
            else if (value == "both") settings.channel = ChannelChoice::Both;
            else {
                error = "bad value for --channel: '" + value + "' (a, b or both)";
                return std::nullopt;
            }
            settings.channelGiven = true;
        } else if (name == "tulma") {
            settings.tulmaArguments = value;
            settings.tulmaGiven = true;
        }
    }
    if (parsed.names.size() != 2) {
        error = parsed.names.size() < 2 ? "an input and an output name are needed" : "more than two names";
        return std::nullopt;
    }
    settings.input = parsed.names[0];
    settings.output = parsed.names[1];
    if (settings.findLines && settings.width > 0) {
        error = "--width and --auto do not go together: --auto finds the lines itself";
        return std::nullopt;
    }
    if (settings.channelGiven && !settings.apt) {
        error = "--channel needs --apt, which lays the line out as APT words";
        return std::nullopt;
    }
    if (settings.productsGiven && !settings.apt) {
        error = "--telemetry, --satellite, --product, --temperature-csv, --rotate, --flip, --mirror, --equalize and "
                "--gamma need --apt, which lays the line out as APT words";
        return std::nullopt;
    }
    if (settings.temperatureCsv == "-" && settings.output == "-") {
        error = "the picture and the temperature table cannot both go to standard output";
        return std::nullopt;
    }
    if (auto problem = products::settingsProblem(settings.productSettings())) {
        error = *problem;
        return std::nullopt;
    }
    return ToolRequest::Run;
}

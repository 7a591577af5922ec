#include "png/png_command_line.h"

#include <vector>

#include "apt/long_options.h"

std::string pngUsage() {
    return "usage: tulma-png [options] INPUT OUTPUT.png\n"
           "  Turns tulma's raw output (one byte a pixel) into an 8-bit greyscale PNG.\n"
           "  --width N          lines of N pixels each (default 4800)\n"
           "  --auto             find the line period and Sync A in every line, cut each line at\n"
           "                     its sync, and print the period, the skew, the share of lines\n"
           "                     with a sync and the /C and /F that give straight lines at source\n"
           "  --apt              resample each line to the 2080 words of an APT line\n"
           "  --channel a|b|both with --apt: keep channel A's half, B's half or both (default)\n"
           "  --normalize        stretch the contrast from the telemetry wedges when they are\n"
           "                     found, otherwise from the 1st and 99th percentiles\n"
           "  --tulma \"ARGS\"     how tulma ran, as its arguments (default \"recording.wav\":\n"
           "                     the .WAV start values); --auto's suggestion starts from them\n"
           "  --block N          samples per .VOC sound block of that run (default 32762)\n"
           "  With --apt, the products of the picture:\n"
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

bool readPngCommandLine(PngSettings& settings, std::span<const std::string_view> arguments,
                        std::string& error) {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (!argument.starts_with("--") || argument == "--") {
            names.push_back(argument);
            continue;
        }
        LongOption option = splitLongOption(argument);
        const std::string_view name = option.name;
        if (name == "--telemetry" || name == "--rotate" || name == "--flip" || name == "--mirror" || name == "--equalize") {
            if (option.hasValue) {
                error = std::string(name) + " takes no value";
                return false;
            }
            products::ProductSettings& p = settings.products;
            (name == "--telemetry" ? p.telemetry : name == "--rotate" ? p.orientation.rotate : name == "--flip" ? p.orientation.flip
             : name == "--mirror" ? p.orientation.mirror : p.equalize) = true;
            settings.productsGiven = true;
            continue;
        }
        if (name == "--auto" || name == "--apt" || name == "--normalize") {
            if (option.hasValue) {
                error = std::string(name) + " takes no value";
                return false;
            }
            (name == "--auto" ? settings.findLines : name == "--apt" ? settings.apt : settings.normalize) = true;
            continue;
        }
        if (name != "--width" && name != "--channel" && name != "--tulma" && name != "--block" && name != "--satellite" &&
            name != "--product" && name != "--temperature-csv" && name != "--gamma") {
            error = "unknown option " + std::string(name);
            return false;
        }
        if (!takeOptionValue(option, arguments, i, error)) return false;
        const std::string_view value = option.value;
        long number = 0;
        if (name == "--width") {
            if (!parseNumber(value, number) || number < 1 || number > 1000000) {
                error = "bad value for --width: '" + std::string(value) + "' (1 to 1000000 pixels)";
                return false;
            }
            settings.width = static_cast<int>(number);
        } else if (name == "--block") {
            if (!parseNumber(value, number) || number < 3 || number > 32766) {
                error = "bad value for --block: '" + std::string(value) + "' (3 to 32766 samples)";
                return false;
            }
            settings.vocBlockSamples = number;
        } else if (name == "--satellite") {
            int satellite = 0;
            if (!parseNumber(value, satellite) || !products::satelliteOfNumber(satellite)) {
                error = "bad value for --satellite: '" + std::string(value) + "' (15, 18 or 19)";
                return false;
            }
            settings.products.satellite = products::satelliteOfNumber(satellite);
            settings.productsGiven = true;
        } else if (name == "--product") {
            if (value == "temperature") settings.products.product = products::Product::Temperature;
            else if (value == "albedo") settings.products.product = products::Product::Albedo;
            else if (value == "false-colour" || value == "false-color") settings.products.product = products::Product::FalseColour;
            else {
                error = "bad value for --product: '" + std::string(value) + "' (temperature, albedo or false-colour)";
                return false;
            }
            settings.productsGiven = true;
        } else if (name == "--temperature-csv") {
            settings.temperatureCsv = value;
            settings.productsGiven = true;
        } else if (name == "--gamma") {
            double gamma = 0;
            if (!parseNumber(value, gamma) || !(gamma >= 0.1 && gamma <= 10.0)) {
                error = "bad value for --gamma: '" + std::string(value) + "' (0.1 to 10)";
                return false;
            }
            settings.products.gamma = gamma;
            settings.productsGiven = true;
        } else if (name == "--channel") {
            if (value == "a" || value == "A") settings.channel = ChannelChoice::A;
            else if (value == "b" || value == "B") settings.channel = ChannelChoice::B;
            else if (value == "both") settings.channel = ChannelChoice::Both;
            else {
                error = "bad value for --channel: '" + std::string(value) + "' (a, b or both)";
                return false;
            }
            settings.channelGiven = true;
        } else {
            settings.tulmaArguments = value;
        }
    }
    if (names.size() != 2) {
        error = names.size() < 2 ? "an input and an output name are needed" : "more than two names";
        return false;
    }
    settings.input = names[0];
    settings.output = names[1];
    if (settings.findLines && settings.width > 0) {
        error = "--width and --auto do not go together: --auto finds the lines itself";
        return false;
    }
    if (settings.channelGiven && !settings.apt) {
        error = "--channel needs --apt, which lays the line out as APT words";
        return false;
    }
    if (settings.productsGiven && !settings.apt) {
        error = "--telemetry, --satellite, --product, --temperature-csv, --rotate, --flip, --mirror, --equalize and "
                "--gamma need --apt, which lays the line out as APT words";
        return false;
    }
    if (auto problem = products::settingsProblem(settings.productSettings())) {
        error = *problem;
        return false;
    }
    if (!settings.temperatureCsv.empty() && (settings.temperatureCsv == settings.output || settings.temperatureCsv == settings.input)) {
        error = "--temperature-csv needs a name of its own, not that of the input or the picture";
        return false;
    }
    return true;
}

#include "decode/decode_command_line.h"

#include <algorithm>
#include <cmath>

#include "decode/engine_settings.h"
#include "geography/geography_options.h"
#include "maps/map_composite.h"
#include "maps/map_grid.h"
#include "product_options/product_options.h"

using audio::ChannelChoice;
using audio::parseChannelChoice;

namespace decode {

using startup::GivenOption;
using startup::KnownOption;
using startup::parseArguments;
using startup::ParsedArguments;
using startup::parseNumber;
using startup::ToolRequest;

namespace {

constexpr KnownOption kOptions[] = {
    {"output", true, 'o'},    {"output-dir", true}, {"channel", true},     {"channel-image", true},
    {"rate", true},           {"jobs", true, 'j'},  {"quiet", false, 'q'}, {"raw", false},
    {"recursive", false},     {"files-from", true}, {"null", false},       {"report-json", true},
    {"skip-existing", false}, {"iq", true},         {"iq-rate", true},     {"iq-offset", true},
    {"iq-tracker", true},     {"project", true},    {"area", true},        {"resolution", true},
    {"compose", true},
};

constexpr unsigned kMostJobs = 1024;

} // namespace

std::string decodeUsage() {
    return "Usage: tulma-decode [OPTION]... RECORDING...\n"
           "Turns APT recordings of any format and rate into straight 8-bit greyscale pictures of\n"
           "2080-word APT lines: each is brought to tulma's 8-bit 9600 Hz stream, demodulated by\n"
           "tulma's own engine, cut into lines at its syncs and written as a PNG beside it\n"
           "(pass.flac gives pass.png). .voc, .bin and 8-bit mono 9600 Hz .wav recordings go to\n"
           "the engine as they are, as tulma reads them. RECORDING may be - for standard input\n"
           "(with -o), or a folder: every recording in it. Many recordings are decoded in\n"
           "parallel.\n"
           "\n"
           "  -o, --output FILE  the picture of the one RECORDING (- for standard output)\n"
           "  --output-dir DIR   put every picture into DIR instead\n"
           "  --channel-image a|b|both  keep channel A's half of each line, B's, or both "
           "(default)\n"
           "  --channel left|right|mix  the signal of a stereo recording (default mix)\n"
           "  --rate HZ          the rate the recording was made at, whatever its header says\n"
           "  --iq u8|s8|s16|f32 the recordings are a radio's baseband I/Q pairs of this\n"
           "                     format (raw files; a WAV's header says its own): their FM\n"
           "                     carrier is found, followed and demodulated first\n"
           "  --iq-rate HZ       the rate of the I/Q pairs, where no header or name gives it\n"
           "  --iq-offset HZ     the carrier is this far from the centre (else it is searched\n"
           "                     for within 50 kHz of it)\n"
           "  --iq-tracker spectrum|loop  follow the carrier by its spectrum each half\n"
           "                     second (default) or by a frequency-locked loop\n"
           "  --raw              also write the demodulated stream, one byte a pixel, beside\n"
           "                     each picture (NAME.img)\n"
           "  --recursive        a folder's subfolders too (under --output-dir, their pictures\n"
           "                     keep the paths they have in the folder)\n"
           "  --files-from FILE  the recordings named in FILE too, one a line (- for standard\n"
           "                     input), read as it comes\n"
           "  --null             --files-from's names end with a NUL, as find -print0 writes\n"
           "  --report-json FILE  a JSON object a line for each recording as it is done\n"
           "                     (- for standard output, in place of the text report)\n"
           "  --skip-existing    leave a recording whose outputs are all newer than it and\n"
           "                     than tulma-decode itself: it is up to date\n"
           "  -j, --jobs N       decode N recordings at a time (default: one per processor)\n"
           "  -q, --quiet        print nothing but errors\n"
           "  /E+n /O+n /C+n /F+n /Sn /I /Z\n"
           "                     tulma's own options, meaning what they mean to tulma; an "
           "argument\n"
           "                     of '/', one of these letters and no other '/' is one of them (a\n"
           "                     recording in the root folder is named //NAME, or after --)\n"
           "\n"
           "The products of the picture, as tulma-png makes them (--temperature-csv for one\n"
           "recording):\n" +
           products::productOptionsHelp() +
           "\n"
           "Where the pass lies (--geolocation for one recording):\n" +
           geography::geographyOptionsHelp() +
           "\n"
           "The pass on a map (with --tle), written in place of the picture: a GeoTIFF when its\n"
           "name ends .tif or .tiff, else a PNG with its world file (.pgw) beside it:\n"
           "  --project equirectangular|mercator|stereographic\n"
           "                     the projection (EPSG 4087, 3395, or polar 3995 or 3031)\n"
           "  --area LAT0,LON0,LAT1,LON1  the map's corners, degrees (default: the pass's own)\n"
           "  --resolution KM    a cell's size on the ground at the area's middle (default 4)\n"
           "  --compose FILE     every RECORDING onto one map of --area (GeoTIFF or PNG as for\n"
           "                     the map), each cell from the pass that saw it nearest its\n"
           "                     satellite's nadir; the number of that pass in FILE's\n"
           "                     .passes.tif, the recordings' numbers in .passes.csv\n";
}

bool isTulmaOption(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '/') return false;
    if (argument.find('/', 1) != std::string_view::npos) return false;
    switch (argument[1]) {
    case 'E':
    case 'e':
    case 'O':
    case 'o':
    case 'C':
    case 'c':
    case 'F':
    case 'f':
    case 'S':
    case 's':
    case 'I':
    case 'i':
    case 'Z':
    case 'z': return true;
    default: return false;
    }
}

tulma::Result<ToolRequest, DecodeOptionsError>
readDecodeCommandLine(DecodeSettings& settings, std::span<const std::string_view> arguments) {
    using Kind = DecodeOptionsError::Kind;
    auto refuse = [](Kind kind, std::string message) {
        return tulma::fail(DecodeOptionsError{kind, std::move(message)});
    };
    std::string error;
    std::vector<KnownOption> known = products::withProductOptions(kOptions);
    known.insert(known.end(), geography::geographyOptions().begin(),
                 geography::geographyOptions().end());
    auto read = parseArguments(known, arguments);
    if (!read) {
        error = read.error().message;
        if (read.error().kind == startup::CommandLineError::Kind::UnknownLetter) {
            error += " (a recording whose name begins with '-' follows '--')";
        }
        return refuse(Kind::BadOption, error);
    }
    const ParsedArguments& parsed = *read;
    if (parsed.request != ToolRequest::Run) return parsed.request;
    bool mapAsked = false; // --project given, not only --area or --resolution
    for (const GivenOption& option : parsed.options) {
        const std::string_view name = option.name;
        const std::string& value = option.value;
        auto product =
            products::readProductOption(option, settings.products, settings.temperatureCsv);
        if (!product) return refuse(Kind::BadOption, product.error().message);
        if (*product) {
            continue;
        }
        auto place = geography::readGeographyOption(option, settings.geography);
        if (!place) return refuse(Kind::BadOption, place.error().message);
        if (*place) {
            continue;
        }
        if (name == "project" || name == "area" || name == "resolution") {
            maps::MapRequest& map = settings.map ? *settings.map : settings.map.emplace();
            std::optional<maps::MapError> bad;
            if (name == "project") {
                auto kind = maps::parseProjectionKind(value);
                if (kind.has_value())
                    map.kind = *kind, mapAsked = true;
                else
                    bad = kind.error();
            } else if (name == "area") {
                auto area = maps::parseArea(value);
                if (area.has_value())
                    map.area = *area;
                else
                    bad = area.error();
            } else {
                auto km = maps::parseResolution(value);
                if (km.has_value())
                    map.resolutionKm = *km;
                else
                    bad = km.error();
            }
            if (bad) {
                return refuse(Kind::BadValue,
                              "bad value for --" + std::string(name) + ": " + bad->message);
            }
        } else if (name == "compose") {
            settings.compose = value;
        } else if (name == "output") {
            settings.output = value;
        } else if (name == "output-dir") {
            settings.outputFolder = value;
        } else if (name == "channel") {
            std::optional<ChannelChoice> channel = parseChannelChoice(value);
            if (!channel) {
                return refuse(Kind::BadValue,
                              "bad value for --channel: '" + value + "' (left, right or mix)");
            }
            settings.channel = *channel;
        } else if (name == "channel-image") {
            std::optional<products::PictureHalf> half = products::parsePictureHalf(value);
            if (!half) {
                return refuse(Kind::BadValue,
                              "bad value for --channel-image: '" + value + "' (a, b or both)");
            }
            settings.products.half = *half;
        } else if (name == "rate") {
            double rate = 0;
            if (!parseNumber(value, rate) || !std::isfinite(rate) || rate < kLeastRate ||
                rate > kGreatestRate) {
                return refuse(Kind::BadValue, "bad value for --rate: '" + value +
                                                  "' (1000 to 10000000 samples a second)");
            }
            settings.sampleRate = rate;
        } else if (name == "iq") {
            settings.iqFormat = baseband::parseSampleFormat(value);
            if (!settings.iqFormat) {
                return refuse(Kind::BadValue,
                              "bad value for --iq: '" + value + "' (u8, s8, s16 or f32)");
            }
        } else if (name == "iq-rate") {
            double rate = 0;
            if (!parseNumber(value, rate) || !std::isfinite(rate) || rate < 50000 ||
                rate > 100000000) {
                return refuse(Kind::BadValue, "bad value for --iq-rate: '" + value +
                                                  "' (50000 to 100000000 pairs a second)");
            }
            settings.iqRate = rate;
        } else if (name == "iq-offset") {
            double offset = 0;
            if (!parseNumber(value, offset) || !std::isfinite(offset) ||
                std::abs(offset) > 50000000) {
                return refuse(Kind::BadValue,
                              "bad value for --iq-offset: '" + value +
                                  "' (hertz from the centre, up to 50000000 either way)");
            }
            settings.iqOffset = offset;
        } else if (name == "iq-tracker") {
            if (value == "spectrum") {
                settings.iqTracker = baseband::CarrierTracker::Spectrum;
            } else if (value == "loop") {
                settings.iqTracker = baseband::CarrierTracker::FrequencyLoop;
            } else {
                return refuse(Kind::BadValue,
                              "bad value for --iq-tracker: '" + value + "' (spectrum or loop)");
            }
        } else if (name == "jobs") {
            unsigned jobs = 0;
            if (!parseNumber(value, jobs) || jobs < 1 || jobs > kMostJobs) {
                return refuse(Kind::BadValue, "bad value for --jobs: '" + value + "' (1 to " +
                                                  std::to_string(kMostJobs) + ")");
            }
            settings.jobs = jobs;
        } else if (name == "quiet") {
            settings.quiet = true;
        } else if (name == "raw") {
            settings.raw = true;
        } else if (name == "recursive") {
            settings.recursive = true;
        } else if (name == "files-from") {
            settings.filesFrom = value;
        } else if (name == "null") {
            settings.nulSeparated = true;
        } else if (name == "report-json") {
            settings.reportJson = value;
        } else if (name == "skip-existing") {
            settings.skipExisting = true;
        }
    }
    for (std::size_t i = 0; i < parsed.names.size(); ++i) {
        const std::string& name = parsed.names[i];
        if (i < parsed.namesBeforeEnd && isTulmaOption(name)) {
            settings.tulmaOptions.push_back(name);
        } else {
            settings.recordings.push_back(name);
        }
    }
    const bool listed = !settings.filesFrom.empty();
    if (settings.nulSeparated && !listed) {
        return refuse(Kind::Conflict,
                      "--null tells how --files-from's list is written: give --files-from FILE");
    }
    if (listed && !settings.output.empty()) {
        return refuse(Kind::Conflict, "-o names the picture of one recording: with --files-from, "
                                      "give --output-dir DIR or none");
    }
    if (listed &&
        (!settings.temperatureCsv.empty() || !settings.geography.geolocationCsv.empty())) {
        return refuse(
            Kind::Conflict,
            std::string(settings.temperatureCsv.empty() ? "--geolocation" : "--temperature-csv") +
                " names a file of one recording: with --files-from, decode them one at a time");
    }
    if (settings.filesFrom == "-" &&
        std::find(settings.recordings.begin(), settings.recordings.end(), "-") !=
            settings.recordings.end()) {
        return refuse(Kind::Conflict,
                      "standard input cannot be both the list of --files-from and a recording");
    }
    if (settings.reportJson == "-" && settings.output == "-") {
        return refuse(Kind::Conflict,
                      "the picture and the JSON report cannot both go to standard output");
    }
    if (settings.recordings.empty() && !listed) {
        error = "no recording given";
        if (!settings.tulmaOptions.empty()) {
            error += ": " + settings.tulmaOptions.front() +
                     " is taken for one of tulma's options (name a recording in the root folder as "
                     "//NAME, or "
                     "after --)";
        }
        return refuse(Kind::Names, error);
    }
    if (!settings.output.empty() && settings.recordings.size() > 1) {
        return refuse(Kind::Names, "-o names the picture of one recording: with " +
                                       std::to_string(settings.recordings.size()) +
                                       " recordings, give --output-dir DIR or none");
    }
    if (!settings.output.empty() && !settings.outputFolder.empty()) {
        return refuse(Kind::Conflict,
                      "-o and --output-dir do not go together: -o names the picture itself");
    }
    if (settings.output == "-" && settings.raw) {
        return refuse(Kind::Conflict, "--raw writes the stream beside the picture, and a picture "
                                      "on standard output has no place: "
                                      "give -o FILE");
    }
    for (const std::string& recording : settings.recordings) {
        if (recording == "-" && settings.output.empty()) {
            return refuse(
                Kind::Names,
                "a recording from standard input needs -o FILE (or -o - for standard output)");
        }
    }
    if (settings.map && !mapAsked) {
        return refuse(Kind::Conflict, "--area and --resolution are the map's: give --project too");
    }
    if (!settings.compose.empty()) {
        const char* clash = !settings.output.empty()                     ? "-o"
                            : !settings.outputFolder.empty()             ? "--output-dir"
                            : settings.raw                               ? "--raw"
                            : !settings.geography.geolocationCsv.empty() ? "--geolocation"
                            : !settings.temperatureCsv.empty()           ? "--temperature-csv"
                                                                         : nullptr;
        if (clash) {
            return refuse(Kind::Conflict,
                          std::string("--compose makes one map of every recording: ") + clash +
                              " does not go with it");
        }
        if (!settings.map || !settings.map->area) {
            return refuse(Kind::Conflict, "--compose needs the map: give --project and --area");
        }
        if (settings.recordings.size() > maps::kMostComposedPasses) {
            return refuse(
                Kind::Conflict,
                "--compose numbers its passes up to 65535: compose fewer recordings at once");
        }
        if (settings.compose == "-") {
            return refuse(Kind::Conflict,
                          "--compose writes files beside each other: give it a name, not -");
        }
    }
    if (settings.map && !settings.geography.wanted()) {
        return refuse(Kind::Conflict, "--project needs the pass's orbit: give --tle FILE");
    }
    if (auto checked = geography::checkGeographyOptions(settings.geography); !checked) {
        return refuse(Kind::BadOption, checked.error().message);
    }
    if (!settings.geography.geolocationCsv.empty() && settings.recordings.size() > 1) {
        return refuse(
            Kind::Conflict,
            "--geolocation names the control points of one recording: decode them one at a time");
    }
    if (!settings.temperatureCsv.empty() && settings.recordings.size() > 1) {
        return refuse(
            Kind::Conflict,
            "--temperature-csv names the table of one recording: decode them one at a time");
    }
    if (settings.temperatureCsv == "-" && settings.output == "-") {
        return refuse(Kind::Conflict,
                      "the picture and the temperature table cannot both go to standard output");
    }
    // A map of temperatures holds their kelvin.
    settings.products.keepTemperatures =
        !settings.temperatureCsv.empty() ||
        (settings.map && settings.products.product == products::Product::Temperature);
    if (auto checked = products::checkSettings(
            geography::withNamedSatellite(settings.products, settings.geography));
        !checked) {
        return refuse(Kind::BadOption, checked.error().message);
    }
    if (auto checked = checkTulmaOptions(settings.tulmaOptions); !checked) {
        return refuse(Kind::TulmaOptions, checked.error().message);
    }
    return ToolRequest::Run;
}

} // namespace decode

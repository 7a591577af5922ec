/*
 * Lists the geography options, writes their help, reads them one at a time into GeographySettings
 * and checks that they go together. readGeographyOption judges each option by its own value alone,
 * because --map may come before the --tle it needs. checkGeographyOptions therefore belongs after
 * the last option has been read. withNamedSatellite prepares a copy of the products' settings for
 * their own checks.
 */
#include "geography/geography_options.h"

#include <cmath>

#include "pass/start_time.h"

using startup::GivenOption;
using startup::KnownOption;
using startup::parseNumber;

namespace geography {
namespace {

// Names stand without their dashes, as readGeographyOption compares them. The flag is true for the
// options whose value is read there and false for the two that are plain switches. A name added
// here needs its branch there too, or it is answered as unknown.
constexpr KnownOption kOptions[] = {
    {"tle", true},       {"start", true},       {"utc-offset", true}, {"attitude", true},
    {"map", false},      {"coastlines", true},  {"grid", true},       {"map-colour", true},
    {"map-color", true}, {"geolocation", true}, {"no-rotate", false},
};

} // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const KnownOption> geographyOptions() { return kOptions; }

// The defaults are written out by hand: the grid's 10 repeats the initial value in
// GeographySettings, and the two must change together.
std::string geographyOptionsHelp() {
    return "  --tle FILE         the satellite's orbital elements (two- or three-line sets; the "
           "set\n"
           "                     nearest the pass serves): every word located, a northbound pass\n"
           "                     turned the right way up, the minute markers checked\n"
           "  --start TIME       the recording's first sample, UTC (2021-03-12T15:30:00Z; "
           "default:\n"
           "                     from the recording's name, its WAV chunks, or its file's time)\n"
           "  --utc-offset H     local time less UTC (+02:00, -5) for names written in local time\n"
           "  --attitude none    an ideal instrument and clock (default: the satellite's "
           "corrections)\n"
           "  --map              draw coastlines, borders and a latitude/longitude grid (needs "
           "--tle)\n"
           "  --coastlines FILE  GSHHG's binned coastlines to draw (default: the finest up to\n"
           "                     intermediate in /usr/share/gmt-gshhg)\n"
           "  --grid DEG         the grid's step in degrees (default 10; 0 for none)\n"
           "  --map-colour C[,B[,G]]  the colours of coastlines, borders and grid: names or "
           "RRGGBB\n"
           "                     (default yellow,orange,0096ff)\n"
           "  --geolocation FILE the control points, line,word,latitude,longitude (needs --tle)\n"
           "  --no-rotate        keep a northbound pass as received\n";
}

// A setting is written only once its value has been accepted, so a refused option leaves
// `settings` as it was. An option given again replaces the earlier value.
tulma::Result<bool, GeographyError> readGeographyOption(const GivenOption& option,
                                                        GeographySettings& settings) {
    using Read = tulma::Result<bool, GeographyError>;
    const std::string_view name = option.name;
    const std::string& value = option.value;
    // Takes the whole message as it stands, while `bad` below builds one around the option and its
    // value: --grid 95 gives "bad value for --grid: '95' (0 to 90 degrees; 0 for no grid)".
    auto refuse = [](std::string message) -> Read {
        return tulma::fail(GeographyError{GeographyError::Kind::BadValue, std::move(message)});
    };
    auto bad = [&](const std::string& what) {
        return refuse("bad value for --" + std::string(name) + ": '" + value + "' (" + what + ")");
    };
    // An empty name is refused because an empty string in the settings means the option was not
    // given: an empty elementFile would quietly turn the geography off.
    auto needsName = [&](std::string& into) -> Read {
        if (value.empty())
            return refuse("--" + std::string(name) + " needs a file's name, not an empty one");
        into = value;
        return true;
    };
    if (name == "tle") return needsName(settings.elementFile);
    if (name == "coastlines") return needsName(settings.coastlines);
    if (name == "geolocation") return needsName(settings.geolocationCsv);
    if (name == "start") {
        auto start = pass::parseStartTime(value);
        if (!start) return bad(start.error().message);
        settings.start = *start;
        return true;
    }
    if (name == "utc-offset") {
        auto offset = pass::parseUtcOffset(value);
        if (!offset) return bad(offset.error().message);
        settings.utcOffsetSeconds = *offset;
        return true;
    }
    if (name == "attitude") {
        // The one value there is, matched exactly; the satellite's corrections are asked for by
        // leaving the option out.
        if (value != "none")
            return bad("none, for an ideal instrument; without it, the satellite's own");
        settings.attitudeNone = true;
        return true;
    }
    if (name == "map") {
        settings.map = true;
        return true;
    }
    if (name == "no-rotate") {
        settings.noRotate = true;
        return true;
    }
    if (name == "grid") {
        double degrees = 0;
        // NaN compares false with both limits, so it takes isfinite to refuse it.
        if (!parseNumber(value, degrees) || !std::isfinite(degrees) || degrees < 0 ||
            degrees > 90) {
            return bad("0 to 90 degrees; 0 for no grid");
        }
        // Zero passes, as it means no grid; 0.25 is refused and 0.5 is the finest step taken.
        if (degrees > 0 && degrees < 0.5)
            return bad("a grid finer than half a degree would hide the picture");
        settings.gridDegrees = degrees;
        return true;
    }
    // Both spellings fill the same setting, and the colour parser's message is passed on whole.
    if (name == "map-colour" || name == "map-color") {
        auto colours = geo::parseMapColours(value);
        if (!colours) return refuse(colours.error().message);
        settings.colours = *colours;
        return true;
    }
    // Not an error: the option is left for the caller to try elsewhere.
    return false;
}

// Works on its own copy, so the caller's settings still show that no satellite was given; one that
// was given is kept.
products::ProductSettings withNamedSatellite(products::ProductSettings settings,
                                             const GeographySettings& geography) {
    // Any of the three stands for the one the name will give: the checks ask only whether
    // there is one.
    if (geography.wanted() && !settings.satellite) settings.satellite = products::Satellite::Noaa19;
    return settings;
}

tulma::Result<void, GeographyError> checkGeographyOptions(const GeographySettings& settings) {
    auto refuse = [](std::string message) {
        return tulma::fail(GeographyError{GeographyError::Kind::NeedsOrbit, std::move(message)});
    };
    // With the elements given there is nothing left to refuse.
    if (settings.wanted()) return {};
    // Only the map and the control points are refused without an orbit. When both are asked for,
    // the map is the one told.
    if (settings.map)
        return refuse("--map needs the satellite's orbit: give its elements with --tle FILE");
    if (!settings.geolocationCsv.empty())
        return refuse("--geolocation needs the satellite's orbit: give --tle FILE");
    return {};
}

} // namespace geography

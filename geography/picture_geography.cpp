#include "geography/picture_geography.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "apt/apt_format.h"
#include "formats/formatted.h"
#include "geo/attitude.h"
#include "geo/geolocation_csv.h"
#include "geo/minute_markers.h"
#include "geo/orbit_pass.h"
#include "geo/pass_map.h"
#include "geo/scan_words.h"
#include "orbit/element_file.h"
#include "outputs/output_file.h"
#include "pass/satellite_identity.h"
#include "pass/start_time.h"
#include "products/visible_figures.h"

using images::ColourPicture;
using images::GreyPicture;
using images::makeColourPicture;

namespace geography {
namespace {

using Kind = GeographyError::Kind;

std::string place(geo::LatLon where) {
    return formatted("%.2f", std::abs(where.latitude)) + (where.latitude < 0 ? " S, " : " N, ") +
           formatted("%.2f", std::abs(where.longitude)) + (where.longitude < 0 ? " W" : " E");
}

// A marker a minute tells the time only to within half a minute either way: a correction this
// near that is as likely the other way.
constexpr double kDoubtfulCorrection = 28.0;

// How far from a downlink a baseband recording's carrier may be seen: the Doppler shift at the
// ends of a short recording (about 3.5 kHz at most) and a cheap radio's tuning error.
constexpr double kCarrierToleranceHz = 8000.0;
// How far its centre may be: as far as a frequency a name gives.
constexpr double kCentreToleranceHz = 5000.0;

std::string megahertz(double hertz) { return formatted("%.4f MHz", hertz / 1e6); }

// The satellite whose downlink a baseband recording's carrier (its centre frequency and the
// offset it was seen at), or else its centre frequency, lies on.
std::optional<pass::SatelliteFinding> satelliteOfRecording(const PictureQuestion& question) {
    if (!question.centreFrequency) return std::nullopt;
    const double centre = *question.centreFrequency;
    const std::string ofCentre = megahertz(centre) + " in " + question.centreFrom;
    if (question.carrierOffset) {
        const double offset = *question.carrierOffset;
        auto found = pass::satelliteOfDownlink(
            centre + offset, kCarrierToleranceHz, pass::SatelliteSource::RecordedCarrier,
            megahertz(centre + offset) + ", " + formatted("%.0f Hz ", std::abs(offset)) +
                (offset < 0 ? "below" : "above") + " the centre " + ofCentre);
        if (found) return found;
    }
    return pass::satelliteOfDownlink(centre, kCentreToleranceHz,
                                     pass::SatelliteSource::RecordedCentre, ofCentre);
}

// A grey picture with a map, as a palette picture: the greys it uses, then the marks' three
// colours, its words their indices, so that it is written one byte a word and shows just what
// its RGB form would. False, the picture untouched, where the greys leave no room for them.
bool paletteFor(products::PictureProducts& made, const geo::MapColours& colours) {
    std::array<bool, 256> used{};
    for (uint8_t grey : made.grey.pixels) used[grey] = true;
    std::array<uint8_t, 256> index{};
    std::vector<ColourPicture::Colour> palette;
    for (std::size_t grey = 0; grey < used.size(); ++grey) {
        if (!used[grey]) continue;
        index[grey] = static_cast<uint8_t>(palette.size());
        const auto level = static_cast<uint8_t>(grey);
        palette.push_back({level, level, level});
    }
    if (palette.size() + 3 > 256) return false;
    for (const geo::Rgb& colour : {colours.coastline, colours.border, colours.grid})
        palette.push_back(colour);
    for (uint8_t& word : made.grey.pixels) word = index[word];
    made.palette = std::move(palette);
    return true;
}

// The marks' entries: the palette's last three.
geo::MarkIndices markIndices(const products::PictureProducts& made) {
    const auto last = static_cast<uint8_t>(made.palette.size() - 1);
    return geo::MarkIndices{static_cast<uint8_t>(last - 2), static_cast<uint8_t>(last - 1), last};
}

// The marks on an RGB picture: a grey one becomes RGB, each grey the same in all three.
void paintInColour(products::PictureProducts& made, const geo::PictureLayout& layout,
                   const std::vector<geo::MapMark>& marks, const geo::MapColours& colours) {
    if (!made.colour) {
        ColourPicture colour = makeColourPicture(made.grey.width, made.grey.height);
        for (std::size_t i = 0; i < made.grey.pixels.size(); ++i) {
            colour.pixels[3 * i] = colour.pixels[3 * i + 1] = colour.pixels[3 * i + 2] =
                made.grey.pixels[i];
        }
        made.colour = std::move(colour);
        made.grey = GreyPicture{}; // the colour one is written: the grey is let go of
    }
    geo::paintMarks(made.colour->pixels, layout, marks, colours);
}

// A fixed word for what told the satellite.
const char* satelliteSourceWord(pass::SatelliteSource source) {
    switch (source) {
    case pass::SatelliteSource::Given: return "given";
    case pass::SatelliteSource::NameInFileName: return "file-name";
    case pass::SatelliteSource::FrequencyInFileName: return "file-name-frequency";
    case pass::SatelliteSource::RecordedCarrier: return "recorded-carrier";
    case pass::SatelliteSource::RecordedCentre: return "recorded-centre";
    }
    return "given";
}

// A fixed word for what told the start.
const char* timeSourceWord(pass::TimeSource source) {
    switch (source) {
    case pass::TimeSource::Given: return "given";
    case pass::TimeSource::Recording: return "recording";
    case pass::TimeSource::FileName: return "file-name";
    case pass::TimeSource::BextOrigination: return "bext";
    case pass::TimeSource::InfoCreation: return "info-creation";
    case pass::TimeSource::ModificationTime: return "modification-time";
    }
    return "given";
}

} // namespace

tulma::Result<PictureGeography, GeographyError> locatePicture(const PictureQuestion& question,
                                                              const GeographySettings& settings,
                                                              const GreyPicture& words) {
    PictureGeography out;
    std::vector<std::string>& report = out.report;
    const std::string fileName =
        question.recording == "-" ? std::string()
                                  : std::filesystem::path(question.recording).filename().string();

    // The satellite.
    std::optional<pass::SatelliteFinding> satellite;
    if (question.satellite) {
        auto given = pass::satelliteOfOption(std::to_string(*question.satellite));
        if (!given) return tulma::fail(GeographyError{Kind::Satellite, given.error().message});
        satellite = *given;
    } else {
        satellite = pass::satelliteOfRecordingName(fileName);
        // A satellite's name in the file name is the user's word; a baseband recording's own
        // frequencies come before a frequency in the name.
        if (!satellite || satellite->source != pass::SatelliteSource::NameInFileName) {
            if (auto recorded = satelliteOfRecording(question)) satellite = recorded;
        }
        if (!satellite) {
            return tulma::fail(GeographyError{
                Kind::Satellite,
                "the name " +
                    (fileName.empty() ? std::string("of standard input") : "\"" + fileName + "\"") +
                    " tells no satellite: give --satellite 15, 18 or 19"});
        }
    }
    out.satellite = satellite->satellite.noaaNumber;
    report.push_back("satellite: " + pass::describeSatellite(*satellite));
    out.satelliteFrom = satelliteSourceWord(satellite->source);
    out.satelliteEvidence = satellite->evidence;

    // The time.
    pass::StartTimeQuestion when;
    when.given = settings.start;
    when.utcOffsetSeconds = settings.utcOffsetSeconds;
    when.recorded = question.recordedStart;
    when.recordedFrom = question.startFrom;
    if (question.recording != "-") when.recording = question.recording;
    when.durationSeconds = question.durationSeconds;
    auto start = pass::passStartTime(when);
    if (!start) return tulma::fail(GeographyError{Kind::StartTime, start.error().message});
    report.push_back("start: " + pass::describeStartTime(*start));
    out.startFrom = start->source == pass::TimeSource::Given ? "--start" : start->detail;
    out.start = start->utc;
    out.startGuessed = start->guess;
    out.startSource = timeSourceWord(start->source);
    out.startDetail = start->detail;

    // The orbit.
    auto sets = orbit::readElementSets(settings.elementFile);
    if (!sets)
        return tulma::fail(
            GeographyError{Kind::Elements, settings.elementFile + ": " + sets.error().message});
    auto chosen = orbit::nearestElementSet(*sets, satellite->satellite.catalogNumber, start->utc);
    if (!chosen)
        return tulma::fail(
            GeographyError{Kind::Elements, settings.elementFile + ": " + chosen.error().message});
    auto satelliteOrbit = orbit::satelliteOrbit(chosen->set);
    if (!satelliteOrbit)
        return tulma::fail(GeographyError{Kind::Orbit, satelliteOrbit.error().message});
    report.push_back(
        "elements: " + orbit::describeElementChoice(*chosen) +
        (chosen->stale ? " (more than 14 days: the places may be kilometres off)" : ""));

    // The time of the first line, and what the minute markers say of it.
    orbit::UtcTime firstLine = start->utc + question.firstLineSeconds;
    const std::vector<geo::SpaceColumns> spaces{{apt::kChannelA.space, apt::kSpaceWords},
                                                {apt::kChannelB.space, apt::kSpaceWords}};
    std::optional<geo::MinuteMarkers> markers;
    if (words.width == apt::kWordsPerLine)
        markers = geo::findMinuteMarkers(words.pixels, words.width, spaces);
    if (!markers) {
        report.push_back("minute markers: not found; the start time is taken as it is");
    } else if (markers->markersSeen * 2 < markers->minutes) {
        report.push_back("minute markers: they disagree (" + std::to_string(markers->markersSeen) +
                         " of " + std::to_string(markers->minutes) +
                         " minutes show one); the start time is taken as it is");
    } else {
        double correction = geo::markerCorrectionSeconds(*markers, firstLine.secondsSince1970);
        if (std::abs(correction) < 0.005) correction = 0.0; // no "-0.00"
        firstLine = firstLine + correction;
        std::string line = "minute markers: found in " + std::to_string(markers->markersSeen) +
                           " of " + std::to_string(markers->minutes) +
                           " minutes; the start moved by " + formatted("%+.2f", correction) + " s";
        if (std::abs(correction) > kDoubtfulCorrection) {
            line += ", near the half minute they cannot tell apart: check the start time";
        }
        report.push_back(line);
    }

    geo::Attitude attitude;
    std::string attitudeSource = "none";
    if (!settings.attitudeNone) {
        if (auto row = geo::attitudeOf(out.satellite)) {
            attitude = row->attitude;
            attitudeSource = std::string(row->source);
        }
    }
    out.firstLine = firstLine;
    auto located = geo::locatePassOnOrbit(*satelliteOrbit, firstLine, attitude, words.height);
    if (!located) return tulma::fail(GeographyError{Kind::Orbit, located.error().message});
    out.pass = std::move(*located);
    if (out.pass.lines > 0) {
        report.push_back(
            std::string("pass: ") + (out.pass.northbound ? "northbound" : "southbound") +
            ", first line's centre " + place(geo::latLonOfWord(out.pass, 0, geo::kMiddleWord)) +
            ", last line's " +
            place(geo::latLonOfWord(out.pass, out.pass.lines - 1, geo::kMiddleWord)));
    }
    report.push_back(std::string("attitude: ") +
                     (settings.attitudeNone
                          ? "none (an ideal instrument and clock)"
                          : formatted("yaw %.2f", attitude.yawDegrees) +
                                formatted(", pitch %.2f", attitude.pitchDegrees) +
                                formatted(", roll %.2f degrees", attitude.rollDegrees) +
                                formatted(", clock %+.1f s", attitude.clockSeconds) + " (" +
                                attitudeSource + ")"));
    return out;
}

products::Orientation orientationFor(const PictureGeography& geography,
                                     const GeographySettings& settings,
                                     products::Orientation asked) {
    if (geography.pass.northbound && !settings.noRotate) asked.rotate = true;
    return asked;
}

void datePass(const PictureGeography& geography, products::ProductSettings& products) {
    if (products.passDate) return;
    const orbit::CivilTime day = orbit::civilOfUtc(geography.firstLine);
    products.passDate = products::Date{std::chrono::year{day.year},
                                       std::chrono::month{static_cast<unsigned>(day.month)},
                                       std::chrono::day{static_cast<unsigned>(day.day)}};
    products.passDateFrom = "the day of the pass's start, from " + geography.startFrom;
}

tulma::Result<void, GeographyError>
finishPicture(products::PictureProducts& made, const products::ProductSettings& products,
              const PictureGeography& geography, const GeographySettings& settings,
              const std::vector<std::string>& inputs, std::vector<std::string>& report) {
    const geo::PassGeolocation& pass = geography.pass;
    if (settings.map) {
        auto marks =
            geo::mapMarks(pass, geo::MapSettings{settings.coastlines, settings.gridDegrees});
        if (!marks) return tulma::fail(GeographyError{Kind::Map, marks.error().message});
        geo::PictureLayout layout;
        layout.width = made.width();
        layout.rows = std::min(made.height(), pass.lines);
        layout.linesReversed = products.orientation.flipsLines();
        layout.wordsReversed = products.orientation.mirrorsWords();
        if (layout.width == apt::kWordsPerLine) {
            layout.imageStarts = {apt::kChannelA.image, apt::kChannelB.image};
        } else if (layout.width == apt::kChannelWords) {
            layout.imageStarts = {apt::kChannelA.image};
        } else {
            layout.imageStarts = {0}; // one channel's picture words alone
        }
        if (!made.colour && paletteFor(made, settings.colours)) {
            geo::paintMarkIndices(made.grey.pixels, layout, *marks, markIndices(made));
        } else {
            paintInColour(made, layout, *marks, settings.colours);
        }
        std::string what = settings.coastlines.empty() ? "GSHHG's coastlines" : settings.coastlines;
        report.push_back("map: " + what +
                         (settings.gridDegrees > 0
                              ? formatted(", a grid every %g degrees", settings.gridDegrees)
                              : "") +
                         ", " + std::to_string(marks->size()) + " words drawn");
    }
    if (!settings.geolocationCsv.empty()) {
        auto file = outputs::OutputFile::open(settings.geolocationCsv, inputs);
        if (!file)
            return tulma::fail(GeographyError{
                Kind::Output, outputs::describeOutputError(settings.geolocationCsv, file.error())});
        std::ostringstream csv;
        geo::writeGeolocationCsv(
            csv, pass, {products.orientation.flipsLines(), products.orientation.mirrorsWords()});
        const std::string text = csv.str();
        if (!file->write(text.data(), text.size()) || !file->finish() || !file->commit()) {
            return tulma::fail(
                GeographyError{Kind::Output, outputs::describeOutputError(settings.geolocationCsv,
                                                                          file->error())});
        }
        report.push_back("geolocation: " + settings.geolocationCsv);
    }
    return {};
}

} // namespace geography

/*
 * Works out which APT satellite a pass belongs to, from an option's text or a recording's file
 * name. Both ways share one name scan over lowered text, which ends in a lookup in a fixed table.
 * The option must be the name and nothing else, while a file name may hold it among other words
 * and, without one, is searched for a downlink frequency. A finding keeps the matched text in its
 * original case, for the description to quote.
 */
#include "pass/satellite_identity.h"

#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace pass {

namespace {

// The NORAD catalogue numbers and APT downlinks of the satellites that send APT.
constexpr std::array<KnownSatellite, 3> kSatellites = {{
    {15, 25338, 137.620, "NOAA-15"},
    {18, 28654, 137.9125, "NOAA-18"},
    {19, 33591, 137.100, "NOAA-19"},
}};

// This is 5 kHz either way. The closest two downlinks lie 0.2925 MHz apart, so a frequency matches
// one satellite at most.
constexpr double kFrequencyToleranceMHz = 0.005;

// Works byte for byte, so offsets found in the result also hold in the original text.
std::string lowered(std::string_view text) {
    std::string low(text);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return low;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// At `at` of the lowered text: two digits of a known satellite not followed by another digit.
std::optional<KnownSatellite> numberAt(const std::string& low, std::size_t at) {
    if (at + 2 > low.size() || !isDigit(low[at]) || !isDigit(low[at + 1])) return std::nullopt;
    if (at + 2 < low.size() && isDigit(low[at + 2])) return std::nullopt;
    return satelliteOfNoaaNumber((low[at] - '0') * 10 + (low[at + 1] - '0'));
}

// Offsets are into the lowered text, with end one past the last digit: "my_noaa-19.wav" gives 3
// and 10.
struct NameMatch {
    KnownSatellite satellite;
    std::size_t begin, end;
};

// The first match from the left wins. An underscore does not count as part of a word, so
// "my_noaa19" matches and "xnoaa19" does not.
std::optional<NameMatch> satelliteNameIn(const std::string& low) {
    for (std::size_t i = 0; i < low.size(); ++i) {
        if (i > 0 && isAlnum(low[i - 1])) continue; // not inside a longer word
        if (low.compare(i, 4, "noaa") == 0) {
            std::size_t at = i + 4;
            if (at < low.size() && (low[at] == '-' || low[at] == '_' || low[at] == ' ')) ++at;
            if (const auto satellite = numberAt(low, at)) return NameMatch{*satellite, i, at + 2};
        }
        if (low[i] == 'n') {
            if (const auto satellite = numberAt(low, i + 1)) {
                return NameMatch{*satellite, i, i + 3};
            }
        }
    }
    return std::nullopt;
}

std::optional<KnownSatellite> satelliteOfFrequency(double megahertz) {
    for (const KnownSatellite& satellite : kSatellites) {
        if (std::fabs(megahertz - satellite.downlinkMHz) <= kFrequencyToleranceMHz) {
            return satellite;
        }
    }
    return std::nullopt;
}

struct FrequencyMatch {
    KnownSatellite satellite;
    std::string text;
};

// Numbers of the name with an optional unit: "137100000Hz", "137.1MHz", "137100kHz", and
// unitless ones read as Hz, kHz or MHz, whichever lands on a downlink.
std::optional<FrequencyMatch> frequencyIn(std::string_view name) {
    const std::string low = lowered(name);
    for (std::size_t i = 0; i < low.size(); ++i) {
        // A number is read from its first digit only, and digits after a dot start none: the "62"
        // of "137.62" is not tried alone.
        if (!isDigit(low[i]) || (i > 0 && (isDigit(low[i - 1]) || low[i - 1] == '.'))) continue;
        std::size_t end = i;
        while (end < low.size() && isDigit(low[end])) ++end;
        // The dot counts only with a digit after it, so in "137100000.wav" the number ends before
        // the extension.
        if (end + 1 < low.size() && low[end] == '.' && isDigit(low[end + 1])) {
            ++end;
            while (end < low.size() && isDigit(low[end])) ++end;
        }
        if (end - i > 15) { // no frequency, and more than a double holds exactly
            i = end;
            continue;
        }
        // The text is at most 15 characters and begins with a digit, so std::stod neither finds
        // nothing to convert nor overflows.
        const double value = std::stod(low.substr(i, end - i));
        // Without a unit, Hz, kHz and MHz are tried in turn.
        std::array<double, 3> scales = {1e-6, 1e-3, 1};
        std::size_t scaleCount = 3;
        std::size_t unitEnd = end;
        struct Unit {
            const char* text;
            double scale;
        };
        for (const Unit& unit : {Unit{"mhz", 1}, Unit{"khz", 1e-3}, Unit{"hz", 1e-6}}) {
            const std::string_view unitText(unit.text);
            if (low.compare(end, unitText.size(), unitText) == 0) {
                // A stated unit leaves only its own scale: "137100kHz" is 137100 * 0.001 = 137.1
                // MHz, NOAA-19.
                scales[0] = unit.scale;
                scaleCount = 1;
                unitEnd = end + unitText.size();
                break;
            }
        }
        if (scaleCount == 3 && end < low.size() &&
            std::isalpha(static_cast<unsigned char>(low[end]))) {
            i = end; // a number of something else: "48000SPS"
            continue;
        }
        // In "gqrx_20190825_182745_137620000" the date gives about 20.19, 20190.8 and 20190825 MHz
        // and the time 0.18, 182.745 and 182745, none near a downlink; the last number gives
        // 137.62 at the first scale, NOAA-15.
        for (std::size_t s = 0; s < scaleCount; ++s) {
            if (const auto satellite = satelliteOfFrequency(value * scales[s])) {
                return FrequencyMatch{*satellite, std::string(name.substr(i, unitEnd - i))};
            }
        }
        i = end;
    }
    return std::nullopt;
}

} // namespace

std::span<const KnownSatellite> knownSatellites() { return kSatellites; }

std::optional<KnownSatellite> satelliteOfNoaaNumber(int noaaNumber) {
    for (const KnownSatellite& satellite : kSatellites) {
        if (satellite.noaaNumber == noaaNumber) return satellite;
    }
    return std::nullopt;
}

tulma::Result<SatelliteFinding, PassError> satelliteOfOption(std::string_view text) {
    const std::string low = lowered(text);
    // A bare "19" needs its own test, because the name scan wants "noaa" or "n" before the digits.
    if (low.size() == 2) {
        if (const auto satellite = numberAt(low, 0)) {
            return SatelliteFinding{*satellite, SatelliteSource::Given, std::string(text)};
        }
    }
    // The match has to span the whole text: "noaa-19" is accepted, "noaa-19 north" is refused.
    if (const auto match = satelliteNameIn(low);
        match && match->begin == 0 && match->end == low.size()) {
        return SatelliteFinding{match->satellite, SatelliteSource::Given, std::string(text)};
    }
    return tulma::fail(PassError{PassErrorKind::UnknownSatellite,
                                 "unknown satellite \"" + std::string(text) +
                                     "\": APT comes from NOAA-15, NOAA-18 and NOAA-19 (15, 18 "
                                     "or 19)"});
}

std::optional<SatelliteFinding> satelliteOfRecordingName(std::string_view fileName) {
    const std::string_view name = baseName(fileName);
    // A name outranks a frequency: "NOAA19_137620000.wav" is NOAA-19, though 137.62 MHz is
    // NOAA-15's downlink.
    if (const auto match = satelliteNameIn(lowered(name))) {
        return SatelliteFinding{match->satellite, SatelliteSource::NameInFileName,
                                std::string(name.substr(match->begin, match->end - match->begin))};
    }
    if (const auto match = frequencyIn(name)) {
        return SatelliteFinding{match->satellite, SatelliteSource::FrequencyInFileName,
                                match->text};
    }
    return std::nullopt;
}

std::string describeSatellite(const SatelliteFinding& finding) {
    std::string text(finding.satellite.name);
    switch (finding.source) {
    case SatelliteSource::Given: return text + " (given as \"" + finding.evidence + "\")";
    case SatelliteSource::NameInFileName:
        return text + " (the file name's \"" + finding.evidence + "\")";
    case SatelliteSource::FrequencyInFileName:
        return text + " (the downlink frequency " + finding.evidence + " in the file name)";
    }
    // Reached only with a source that no case above handles.
    return text;
}

} // namespace pass

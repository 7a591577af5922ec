#pragma once

#include "pass/pass_error.h"
#include "result/result.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Which satellite a recording holds: from what the user says, or from the recording's name
// (the satellite's name in any of the usual spellings, or its downlink frequency).
namespace pass {

struct KnownSatellite {
    int noaaNumber = 0;    // 15, 18, 19
    int catalogNumber = 0; // NORAD catalogue number, the key of its element sets
    double downlinkMHz = 0;
    std::string_view name; // "NOAA-19"
};

std::span<const KnownSatellite> knownSatellites();
std::optional<KnownSatellite> satelliteOfNoaaNumber(int noaaNumber);

enum class SatelliteSource { Given, NameInFileName, FrequencyInFileName };

struct SatelliteFinding {
    KnownSatellite satellite;
    SatelliteSource source = SatelliteSource::Given;
    std::string evidence; // what was read: "15", "noaa_19", "137100000Hz"
};

// "15", "18", "19", or a name as satelliteOfRecordingName reads it ("NOAA-19", "N19").
tulma::Result<SatelliteFinding, PassError> satelliteOfOption(std::string_view text);

// From a recording's file name (its folders are ignored): NOAA19, NOAA-19, NOAA 19, noaa_19,
// N19 (in any case, not inside a longer word or number), else a downlink frequency written in
// Hz, kHz or MHz ("137100000Hz", "137620000", "137.9125MHz") within 5 kHz of a satellite's.
std::optional<SatelliteFinding> satelliteOfRecordingName(std::string_view fileName);

// "NOAA-19 (the file name's \"noaa_19\")", for the report.
std::string describeSatellite(const SatelliteFinding& finding);

} // namespace pass

#pragma once

#include "orbit/utc_time.h"

#include <optional>
#include <string>
#include <string_view>

// The start time that receiving programs write into the names of their recordings.
namespace pass {

struct NameTime {
    orbit::CivilTime civil;
    std::string_view program; // "SDR#", "GQRX", "SatDump", ...
    bool localTime = false;   // the program writes its computer's local time, not UTC
    std::string matched;      // the part of the name the time was read from
};

// The patterns, tried in this order on the file name (its folders are ignored):
//   SDR#          SDRSharp_20210312_153000Z_137100000Hz_AF.wav  UTC (the Z says so)
//   GQRX          gqrx_20190825_182745_137620000.wav            UTC
//   SatDump       2021-03-12_15-30-00[-mmm]_...                 UTC
//   raspberry-noaa NOAA19-20210312-153000.wav (any satellite)   local time
//   digits        20210312153000.wav (YYYYMMDDHHMMSS)           zone unstated: local time
// A date or time out of range (month 13, hour 24) is no match.
std::optional<NameTime> timeOfRecordingName(std::string_view fileName);

} // namespace pass

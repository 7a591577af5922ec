#pragma once

#include "orbit/utc_time.h"
#include "pass/pass_error.h"
#include "result/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// When the recording's first sample was taken, and how that is known.
namespace pass {

enum class TimeSource {
    Given,            // the start time given by the user
    FileName,         // a receiving program's pattern in the name
    BextOrigination,  // a WAV's bext chunk
    InfoCreation,     // a WAV's LIST/INFO ICRD
    ModificationTime, // the file's modification time less the recording's length: a guess
};

struct StartTime {
    orbit::UtcTime utc;
    TimeSource source = TimeSource::Given;
    std::string detail; // "SDR# name \"20210312_153000Z\"", "bext 2021-03-12 15:30:00, UTC"
    bool guess = false; // only the modification time is a guess
};

// "+02:00", "-5", "+0530", "0": the local time less UTC, in seconds; within +-14 hours.
tulma::Result<double, PassError> parseUtcOffset(std::string_view text);

// An ISO 8601 time as orbit::parseIsoTime reads it.
tulma::Result<orbit::UtcTime, PassError> parseStartTime(std::string_view text);

struct StartTimeQuestion {
    std::optional<orbit::UtcTime> given;    // the user's start time: it wins
    std::optional<double> utcOffsetSeconds; // local time less UTC, for local times
    std::filesystem::path recording;        // its name, chunks and modification time; empty
                                            // for a recording read from standard input
    double durationSeconds = 0;             // the recording's length
};

// The first that answers of: the given time; the name's pattern (a local time needs the
// offset, else NeedsUtcOffset); a WAV's bext origination, then its ICRD (local time when an
// offset is given, else taken as UTC, as the detail says); the modification time less the
// length. NoStartTime when none does (standard input without a given time).
tulma::Result<StartTime, PassError> passStartTime(const StartTimeQuestion& question);

// "2021-03-12T15:30:00Z (SDR# name \"20210312_153000Z\")", "... (a guess: ...)".
std::string describeStartTime(const StartTime& start);

} // namespace pass

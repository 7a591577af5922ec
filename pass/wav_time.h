#pragma once

#include "orbit/utc_time.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

// The time a WAV file says it was made: a Broadcast Wave `bext` chunk's origination date and
// time, or a LIST/INFO chunk's `ICRD` (creation date). Neither states a time zone.
namespace pass {

struct WavTimes {
    std::optional<orbit::CivilTime> bextOrigination; // "2021-03-12" "15:30:00"
    std::optional<orbit::CivilTime> infoCreation;    // "2021-03-12" or "2021-03-12T15:30:00"
};

// Reads the RIFF chunks of the bytes (the start of a file is enough when the chunks come before
// the samples, as recorders write them); nothing for bytes that are no RIFF WAVE.
WavTimes wavTimesOfBytes(std::span<const std::uint8_t> bytes);
// The same from a file, reading only its chunk headers and the chunks asked for.
WavTimes wavTimesOfFile(const std::filesystem::path& path);

} // namespace pass

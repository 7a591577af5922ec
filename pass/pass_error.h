#pragma once

#include <string>

// Why the pass's satellite or start time could not be had. The message names the cause; the
// tools add the option's or the recording's name.
namespace pass {

enum class PassErrorKind {
    UnknownSatellite, // a satellite given that is not NOAA-15, 18 or 19
    BadStartTime,     // a start time that is no ISO 8601 time
    BadUtcOffset,     // an offset that is not [+-]HH[:MM] or hours within +-14
    NeedsUtcOffset,   // the name's time is the receiving program's local time
    NoStartTime,      // nothing tells when the recording began
};

struct PassError {
    PassErrorKind kind = PassErrorKind::NoStartTime;
    std::string message;
};

} // namespace pass

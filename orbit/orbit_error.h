#pragma once

#include <string>

// Why an orbit could not be had: element sets that cannot be read or chosen, elements SGP4
// refuses, or a time it cannot propagate to. The message names the cause (and the line of the
// element file where there is one) in words a user can act on; the tools add the file's name.
namespace orbit {

enum class OrbitErrorKind {
    Unreadable,      // the element file could not be read
    MalformedLine,   // a line of an element set: its length, its checksum or a field
    NoElementSet,    // the file holds no set for the satellite asked for
    TooFarFromEpoch, // the time asked for is too far from every set's epoch to be believed
    DeepSpace,       // a period of 225 minutes or more: SDP4's domain, which is not built
    BadElements,     // elements SGP4 cannot start from (eccentricity, mean motion)
    Decayed,         // propagated below the Earth's surface, or the orbit fell apart
};

struct OrbitError {
    OrbitErrorKind kind = OrbitErrorKind::BadElements;
    std::string message;
};

} // namespace orbit

#pragma once

#include <string>

namespace baseband {

// Why a baseband recording could not be read or demodulated. The message names the cause in
// words a user can act on; the tools put the recording's name in front of it.
enum class BasebandErrorKind {
    Unreadable,       // the system refused the file, or a read failed
    Malformed,        // a header that is cut short, damaged or of no known layout
    UnknownRate,      // nothing says the rate: no header, no name, no --iq-rate
    RateDisagreement, // the name and the header give different rates
    PartialPair,      // the bytes do not make whole I/Q pairs of the format
    WrongFormat,      // the samples do not look like the format they were given as
    NoCarrier,        // no FM carrier within the span searched
    BadSettings,      // a rate or offset the demodulator cannot work with
};

struct BasebandError {
    BasebandErrorKind kind;
    std::string message;
};

} // namespace baseband

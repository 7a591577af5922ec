#pragma once

#include <string>

namespace geography {

// Why a pass could not be located or its map and control points made, or why the options of
// its geography were refused. The message is the tools' whole message.
struct GeographyError {
    enum class Kind {
        Satellite,  // no satellite told, or one without elements
        StartTime,  // no start of the recording to be had
        Elements,   // the element file cannot be read or holds no set for the pass
        Orbit,      // the orbit could not be propagated to the pass
        Map,        // the coastlines or the map could not be drawn
        Output,     // the control points could not be written
        BadValue,   // an option's value that is refused
        NeedsOrbit, // an option that needs --tle without it
    } kind;
    std::string message;
};

} // namespace geography

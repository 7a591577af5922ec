#pragma once

#include "geo/pass_geolocation.h"

#include <ostream>

// The pass's control points for a GIS: "line,word,latitude,longitude", a row for every line and
// control word (every 8th word, the middle 454 and the last 908), words numbered 0..908 within
// the channel. Lines and words are the picture's: turned as the picture is turned.
namespace geo {

struct CsvOrientation {
    bool linesReversed = false;
    bool wordsReversed = false;
};

void writeGeolocationCsv(std::ostream& out, const PassGeolocation& pass,
                         CsvOrientation orientation = {});

} // namespace geo

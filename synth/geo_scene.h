#pragma once

#include <string>

#include "geo/attitude.h"
#include "geo/pass_geolocation.h"
#include "images/grey_picture.h"
#include "orbit/utc_time.h"
#include "result/result.h"

namespace synth {

// A pass whose geography is known: the Earth under each line's scan, from the satellite's
// elements and the start time, drawn as a scene of land (warm, mid-grey), sea (cooler, dark)
// and clouds, with the place of every word to check a decode against.

struct GeoSceneRequest {
    std::string elementFile;  // two- or three-line element sets
    int catalogNumber = 0;    // the satellite's
    orbit::UtcTime firstLine; // when the first line is sent
    geo::Attitude attitude;   // the instrument's turns and clock, as the satellite has them
    long lines = 0;
    double coldestKelvin = 230.0, warmestKelvin = 320.0; // what black and white stand for
};

struct GeoScene {
    geo::PassGeolocation pass;
    images::GreyPicture visible;     // 909 words a line: a visible channel's words
    images::GreyPicture temperature; // 909 words a line: greys over coldest..warmest
    bool staleElements = false;
    double daysFromEpoch = 0.0;
};

struct GeoSceneError {
    enum class Kind { Elements, Orbit, Coastlines } kind;
    std::string message;
};

tulma::Result<GeoScene, GeoSceneError> makeGeoScene(const GeoSceneRequest& request);

// The line number of the transmission at which a pass starting at `firstLine` begins, so that
// the minute markers (at every line number that is a multiple of 120) fall on whole minutes.
long transmissionLineAt(orbit::UtcTime firstLine);

} // namespace synth

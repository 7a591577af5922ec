#pragma once

#include <string>

// Why the maps room could not make a map.
namespace maps {

enum class MapProblem {
    BadOption,    // a projection, area or resolution that means nothing
    TooLarge,     // the map would hold more cells than a map may
    NothingSeen,  // the pass does not fall on the map
    Projection,   // PROJ could not set the projection up
    Overlay,      // the coastlines or borders could not be read
    CannotEncode, // libtiff or libpng refused the picture
};

struct MapError {
    MapProblem problem;
    std::string message;
};

} // namespace maps

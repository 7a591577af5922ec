#pragma once

#include <string>

// Why the geo room could not do what it was asked.
namespace geo {

enum class GeoProblem {
    MissingData,    // a coastline or border file is not there
    UnreadableData, // it is there but not a file of the kind expected
    BadOption,      // a colour, grid step or similar that means nothing
    CannotWrite,    // an output file cannot be written
};

struct GeoError {
    GeoProblem problem;
    std::string message;
};

} // namespace geo

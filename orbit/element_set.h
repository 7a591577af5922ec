#pragma once

#include "orbit/utc_time.h"

#include <string>

// One set of mean orbital elements as a two- or three-line element set carries them, in the
// units the lines give (degrees, revolutions a day), with the line numbers it was read from.
namespace orbit {

struct ElementSet {
    std::string name; // the title line of a three-line set, trimmed; empty for two lines
    int catalogNumber = 0;
    char classification = 'U';
    std::string designator; // international designator, "98030A"; may be empty
    UtcTime epoch;
    double meanMotionDot = 0;    // first derivative / 2, revolutions a day squared (unused)
    double meanMotionDotDot = 0; // second derivative / 6, revolutions a day cubed (unused)
    double bstar = 0;            // drag term, 1/earth radii
    int elementNumber = 0;
    double inclinationDeg = 0;
    double rightAscensionDeg = 0; // of the ascending node
    double eccentricity = 0;
    double argumentOfPerigeeDeg = 0;
    double meanAnomalyDeg = 0;
    double meanMotionRevsPerDay = 0; // Kozai mean motion, as the lines give it
    int revolutionNumber = 0;
    int firstLine = 0; // the line number (from 1) of its first line in the file, 0 when unknown
};

} // namespace orbit

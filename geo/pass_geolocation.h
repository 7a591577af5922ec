#pragma once

#include "geo/attitude.h"
#include "geo/ellipsoid.h"
#include "geo/vec3.h"

#include <functional>
#include <optional>
#include <vector>

// Every word of a pass on the ground: each line's scan from the satellite's state at the time
// the line was sent, its words' lines of sight met with the ellipsoid at control points, and
// the words between interpolated.
namespace geo {

// The satellite at one instant: position (km) and velocity (km/s) in the inertial frame of the
// orbit's elements (true equator, mean equinox), and the Greenwich sidereal angle (radians)
// that turns that frame into the Earth-fixed one.
struct SatelliteState {
    Vec3 position;
    Vec3 velocity;
    double sidereal = 0.0;
};

// The state at `seconds` after the pass's first line.
using Ephemeris = std::function<SatelliteState(double seconds)>;

inline constexpr double kSecondsPerLine = 0.5;

// The words whose lines of sight are met with the Earth on every line: every 8th, and the
// middle and last always; the rest are interpolated between them.
const std::vector<int>& controlWords();

// One line's scan in the Earth-fixed frame at the line's time: where the satellite is, and the
// look of the scan's middle and of a look turned a quarter turn along the scan to its right.
struct ScanFrame {
    Vec3 satellite;
    Vec3 middle;
    Vec3 right;
    Vec3 forward; // the scan plane's normal, the way the satellite goes
};

struct PassGeolocation {
    int lines = 0;
    bool northbound = false;
    // lines x controlWords(), Earth-fixed km on the ellipsoid; a word that looks past the
    // Earth (never for these satellites) holds its neighbour's point.
    std::vector<Vec3> points;
    std::vector<ScanFrame> frames;
};

// The exact point on the ground of `word` (0..908, fractional between) of a line whose scan
// starts in `state`.
std::optional<Vec3> lookAtWord(const SatelliteState& state, const Attitude& attitude, double word);

// The pass's `lines` lines, the first sent at 0 s on the ephemeris, each line half a second on;
// the attitude's clock offset moves every line's time.
PassGeolocation locatePass(const Ephemeris& ephemeris, const Attitude& attitude, int lines);

// Where a word lies: the control points of its line interpolated along the scan (fractional
// words fall between, and fractional lines between lines).
Vec3 pointOfWord(const PassGeolocation& pass, double line, double word);
LatLon latLonOfWord(const PassGeolocation& pass, double line, double word);

// The inverse: the (fractional) line and word that see a point on the ground, or nothing when
// the pass does not see it. A place `near` the picture point of another is found from there
// first (a line drawn on the picture goes from one to the next).
struct PicturePoint {
    double line = 0.0;
    double word = 0.0;
};
std::optional<PicturePoint> pictureOf(const PassGeolocation& pass, Vec3 ground,
                                      std::optional<PicturePoint> near = std::nullopt);

} // namespace geo

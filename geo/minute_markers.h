#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The minute markers: once a minute (every 120 lines) the space views of both channels turn to
// the other extreme for a few lines, the first of them sent at the whole minute. Found, they
// set the time of every line to the half second.
namespace geo {

inline constexpr int kLinesPerMinute = 120;

// Columns of a picture row holding a channel's view of space.
struct SpaceColumns {
    int first = 0;
    int count = 0;
};

struct MinuteMarkers {
    int firstMarkerLine = 0; // the picture's first line (0..119) that starts a marker
    int markersSeen = 0;     // minutes of the picture whose marker stands out on its own
    int minutes = 0;         // minutes the picture holds a marker line of
    double strength = 0.0;   // how far the folded marker stands out of the folded noise
};

// The markers of a picture of `width`-word rows, or nothing when they do not stand out (too
// noisy, or too few lines).
std::optional<MinuteMarkers> findMinuteMarkers(std::span<const uint8_t> pixels, int width,
                                               const std::vector<SpaceColumns>& spaces);

// How far the clock is off by the markers: the seconds to add to every line's time (within
// +-30 s, which is all a marker a minute tells apart), given the time of the picture's first
// line on that clock (seconds of any epoch on which whole minutes are multiples of 60).
double markerCorrectionSeconds(const MinuteMarkers& markers, double firstLineSeconds);

} // namespace geo

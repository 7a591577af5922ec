#pragma once

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "apt/apt_format.h"
#include "images/grey_picture.h"

// The telemetry of a picture of 2080-word APT lines: frames of 128 lines in which each channel's
// telemetry column steps through 16 wedges of 8 lines. Levels are as the picture shows them.
namespace products {

// A wedge needs this many of its 8 lines in the picture to count as read.
inline constexpr int kWedgeLinesNeeded = 4;

struct WedgeReading {
    double level = 0;
    int lines = 0;    // how many of its lines the picture holds
    double error = 0; // the standard error of the level, from the spread of its lines

    bool read() const { return lines >= kWedgeLinesNeeded; }
};

using ChannelWedges = std::array<WedgeReading, apt::kWedgesPerFrame>; // wedge 1 at index 0

struct ChannelTelemetry {
    ChannelWedges wedges;
    WedgeReading space; // the channel's space words over the frame's lines (median of the lines)
};

struct TelemetryFrame {
    int firstLine = 0; // where its wedge 1 begins; before the picture's first line for a cut frame
    std::array<ChannelTelemetry, 2> channels; // A, B

    const ChannelTelemetry& channel(apt::Channel c) const {
        return channels[c == apt::Channel::A ? 0 : 1];
    }
    const WedgeReading& wedge(apt::Channel c, int number) const {
        return channel(c).wedges[static_cast<std::size_t>(number - 1)];
    }
    // Every wedge of both channels read.
    bool whole() const;
};

// Every frame that lies at least partly in the picture, in order. Empty when the picture is not
// 2080 words wide, or when no frame has wedges 1 to 9 in it that step as they should.
std::vector<TelemetryFrame> readTelemetry(const images::GreyPicture& aptPicture);

// The frame whose middle lies nearest to `line`, of those for which `usable` holds; where two
// are as near, the later, which holds the line: a frame's first line lies as far from its middle
// as from the middle of the frame before.
template <typename Usable>
std::optional<std::size_t> nearestFrame(const std::vector<TelemetryFrame>& frames, int line,
                                        Usable usable) {
    std::optional<std::size_t> nearest;
    long bestDistance = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        if (!usable(f)) continue;
        long distance =
            std::labs(static_cast<long>(frames[f].firstLine) + apt::kFrameLines / 2 - line);
        if (!nearest || distance <= bestDistance) bestDistance = distance, nearest = f;
    }
    return nearest;
}

} // namespace products

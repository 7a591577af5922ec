#include "products/telemetry_frames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using images::GreyPicture;

namespace products {

namespace {

constexpr int kEdgeWords = 5; // words left out at each side of a column
// How well the lines of wedges 1 to 9 must follow the staircase for a frame to be taken.
constexpr double kAgreement = 0.9;

// The mean level of a column's middle, line by line.
std::vector<double> columnLevels(const GreyPicture& picture, int from, int width) {
    std::vector<double> levels(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.row(y);
        double sum = 0;
        for (int x = from + kEdgeWords; x < from + width - kEdgeWords; ++x) sum += row[x];
        levels[static_cast<std::size_t>(y)] = sum / (width - 2 * kEdgeWords);
    }
    return levels;
}

const apt::ChannelLayout& layoutOf(std::size_t channel) {
    return channel == 0 ? apt::kChannelA : apt::kChannelB;
}

// Frames start at phase, phase + 128, ...; phase - 128 when the picture starts inside a frame.
int firstFrameStart(int phase) { return phase - apt::kFrameLines; }

// How closely the lines of wedges 1 to 9 follow the staircase when frames start at `phase`:
// the correlation of each line's level with its wedge's level, the worse of the two channels.
// Nothing when no frame has every one of those wedges in the picture.
std::optional<double> staircaseAgreement(const std::array<std::vector<double>, 2>& levels,
                                         int phase) {
    auto lines = static_cast<int>(levels[0].size());
    bool anyFrame = false;
    for (int start = firstFrameStart(phase); start < lines; start += apt::kFrameLines) {
        bool complete = true;
        for (int wedge = 1; wedge <= apt::kZeroModulationWedge; ++wedge) {
            int from = std::max(0, start + (wedge - 1) * apt::kWedgeLines);
            int to = std::min(lines, start + wedge * apt::kWedgeLines);
            complete &= to - from >= kWedgeLinesNeeded;
        }
        anyFrame |= complete;
    }
    if (!anyFrame) return std::nullopt;
    double worst = 1.0;
    for (const std::vector<double>& channel : levels) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
        for (int y = 0; y < lines; ++y) {
            int inFrame = ((y - phase) % apt::kFrameLines + apt::kFrameLines) % apt::kFrameLines;
            int wedge = inFrame / apt::kWedgeLines + 1;
            if (wedge > apt::kZeroModulationWedge) continue;
            double x = apt::wedgeLevel(wedge), v = channel[static_cast<std::size_t>(y)];
            n += 1, sx += x, sy += v, sxx += x * x, sxy += x * v, syy += v * v;
        }
        double spreadX = n * sxx - sx * sx, spreadY = n * syy - sy * sy,
               covariance = n * sxy - sx * sy;
        if (spreadX <= 0 || spreadY <= 0 || covariance <= 0) return 0.0;
        worst = std::min(worst, covariance / std::sqrt(spreadX * spreadY));
    }
    return worst;
}

WedgeReading meanOver(const std::vector<double>& levels, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(levels.size()));
    WedgeReading reading;
    if (to <= from) return reading;
    double sum = 0, squares = 0;
    for (int y = from; y < to; ++y) sum += levels[static_cast<std::size_t>(y)];
    const int n = to - from;
    const double mean = sum / n;
    for (int y = from; y < to; ++y)
        squares += (levels[static_cast<std::size_t>(y)] - mean) *
                   (levels[static_cast<std::size_t>(y)] - mean);
    // One line alone tells nothing of its noise.
    const double error =
        n > 1 ? std::sqrt(squares / (n - 1) / n) : std::numeric_limits<double>::infinity();
    return {mean, n, error};
}

// The median, so that the minute markers, a few lines in 120, do not count.
WedgeReading medianOver(const std::vector<double>& levels, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, static_cast<int>(levels.size()));
    if (to <= from) return {};
    std::vector<double> part(levels.begin() + from, levels.begin() + to);
    auto middle = part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2);
    std::nth_element(part.begin(), middle, part.end());
    return {*middle, to - from, 0.0};
}

} // namespace

bool TelemetryFrame::whole() const {
    for (const ChannelTelemetry& c : channels) {
        for (const WedgeReading& w : c.wedges) {
            if (!w.read()) return false;
        }
    }
    return true;
}

std::vector<TelemetryFrame> readTelemetry(const GreyPicture& aptPicture) {
    if (aptPicture.width != apt::kWordsPerLine || aptPicture.height == 0) return {};
    std::array<std::vector<double>, 2> wedgeColumns, spaceColumns;
    for (std::size_t c = 0; c < 2; ++c) {
        wedgeColumns[c] = columnLevels(aptPicture, layoutOf(c).telemetry, apt::kTelemetryWords);
        spaceColumns[c] = columnLevels(aptPicture, layoutOf(c).space, apt::kSpaceWords);
    }
    std::optional<int> bestPhase;
    double best = kAgreement;
    for (int phase = 0; phase < apt::kFrameLines; ++phase) {
        auto agreement = staircaseAgreement(wedgeColumns, phase);
        if (agreement && *agreement > best) {
            best = *agreement;
            bestPhase = phase;
        }
    }
    if (!bestPhase) return {};
    std::vector<TelemetryFrame> frames;
    for (int start = firstFrameStart(*bestPhase); start < aptPicture.height;
         start += apt::kFrameLines) {
        if (start + apt::kFrameLines <= 0) continue;
        TelemetryFrame frame;
        frame.firstLine = start;
        for (std::size_t c = 0; c < 2; ++c) {
            for (int wedge = 1; wedge <= apt::kWedgesPerFrame; ++wedge) {
                int from = start + (wedge - 1) * apt::kWedgeLines;
                frame.channels[c].wedges[static_cast<std::size_t>(wedge - 1)] =
                    meanOver(wedgeColumns[c], from, from + apt::kWedgeLines);
            }
            frame.channels[c].space = medianOver(spaceColumns[c], start, start + apt::kFrameLines);
        }
        frames.push_back(frame);
    }
    return frames;
}

} // namespace products

#include "lines/telemetry_wedges.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kEdgeWords = 5;   // words left out at each side of the wedge column
constexpr int kLinesNeeded = 4; // lines of each wedge that must be seen
constexpr double kAgreement = 0.98;

// The mean level of the middle of the telemetry column, line by line.
std::vector<double> columnLevels(const GreyPicture& picture, apt::Channel channel) {
    int from = (channel == apt::Channel::A ? apt::kChannelA : apt::kChannelB).telemetry + kEdgeWords;
    int to = from + apt::kTelemetryWords - 2 * kEdgeWords;
    std::vector<double> levels(static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
        double sum = 0;
        for (int x = from; x < to; ++x) sum += picture.at(x, y);
        levels[static_cast<std::size_t>(y)] = sum / (to - from);
    }
    return levels;
}

// Wedges 1..8 step from 1/8 to 8/8, wedge 9 is 0.
double idealLevel(int wedge) { return wedge <= apt::kBrightnessWedges ? wedge / 8.0 : 0.0; }

} // namespace

std::optional<WedgeLevels> findWedges(const GreyPicture& aptPicture, apt::Channel channel) {
    if (aptPicture.width != apt::kWordsPerLine) return std::nullopt;
    std::vector<double> levels = columnLevels(aptPicture, channel);
    std::optional<WedgeLevels> best;
    double bestAgreement = kAgreement;
    // Every line where a frame could begin; the true beginning fits best.
    for (int frameStart = -apt::kFrameLines; frameStart < aptPicture.height; ++frameStart) {
        double sums[apt::kZeroModulationWedge + 1] = {};
        int counts[apt::kZeroModulationWedge + 1] = {};
        for (int wedge = 1; wedge <= apt::kZeroModulationWedge; ++wedge) {
            for (int inWedge = 0; inWedge < apt::kWedgeLines; ++inWedge) {
                int y = frameStart + (wedge - 1) * apt::kWedgeLines + inWedge;
                if (y < 0 || y >= aptPicture.height) continue;
                sums[wedge] += levels[static_cast<std::size_t>(y)];
                counts[wedge]++;
            }
        }
        bool complete = true;
        for (int wedge = 1; wedge <= apt::kZeroModulationWedge; ++wedge) complete &= counts[wedge] >= kLinesNeeded;
        if (!complete) continue;
        // A straight line through (ideal level, seen level): its ends are black and white.
        double n = apt::kZeroModulationWedge, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
        for (int wedge = 1; wedge <= apt::kZeroModulationWedge; ++wedge) {
            double x = idealLevel(wedge), y = sums[wedge] / counts[wedge];
            sx += x, sy += y, sxx += x * x, sxy += x * y, syy += y * y;
        }
        double covariance = n * sxy - sx * sy, spreadX = n * sxx - sx * sx, spreadY = n * syy - sy * sy;
        if (spreadY <= 0 || covariance <= 0) continue;
        double agreement = covariance / std::sqrt(spreadX * spreadY);
        if (agreement <= bestAgreement) continue;
        double slope = covariance / spreadX, intercept = (sy - slope * sx) / n;
        bestAgreement = agreement;
        best = WedgeLevels{intercept, intercept + slope, frameStart};
    }
    return best;
}

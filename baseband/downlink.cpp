/*
 * Chooses where to look for a satellite's carrier when the recording is not centred near a
 * downlink.
 */
#include "baseband/downlink.h"

#include <cmath>

namespace baseband {

namespace {

constexpr double kLargestDoppler = 4000;

} // namespace

std::optional<double> downlinkOffset(double centreFrequency, double rate, double span,
                                     double halfWidth) {
    std::optional<double> nearest;
    for (double downlink : kAptDownlinks) {
        const double offset = downlink - centreFrequency;
        // This ends the search even when an earlier downlink is already held as nearest.
        if (std::abs(offset) <= span) return std::nullopt;
        if (std::abs(offset) + halfWidth + kLargestDoppler > rate / 2) continue;
        if (!nearest || std::abs(offset) < std::abs(*nearest)) nearest = offset;
    }
    return nearest;
}

} // namespace baseband

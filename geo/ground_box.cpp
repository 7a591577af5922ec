/*
 * Bounds a pass's control points in a box, then widens it on all sides by the longest step between
 * neighbouring lines plus a fixed spare.
 */
#include "geo/ground_box.h"

#include <algorithm>
#include <cmath>

namespace geo {

GroundBox groundBoxOf(const PassGeolocation& pass) {
    GroundBox box;
    // The box returned here has low above high, so it contains no point.
    if (pass.lines < 2 || pass.points.empty()) return box;
    const std::size_t across = pass.points.size() / static_cast<std::size_t>(pass.lines);
    box.low = box.high = pass.points.front();
    double longestSquared = 0.0;
    for (std::size_t i = 0; i < pass.points.size(); ++i) {
        const Vec3& p = pass.points[i];
        box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z)};
        box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y),
                    std::max(box.high.z, p.z)};
        // From the second line on, compares each point with the same control word one line
        // earlier; squares save a root per point.
        if (i >= across) {
            Vec3 step = p - pass.points[i - across];
            longestSquared = std::max(longestSquared, dot(step, step));
        }
    }
    // Half a line beyond the ends, and the inverse's own tolerance (a kilometre) with room to
    // spare.
    constexpr double kSpareKm = 10.0;
    double margin = std::sqrt(longestSquared) + kSpareKm;
    box.low = box.low - Vec3{margin, margin, margin};
    box.high = box.high + Vec3{margin, margin, margin};
    return box;
}

} // namespace geo

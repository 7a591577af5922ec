#pragma once

#include <cstddef>
#include <span>

namespace lines {

// Where a peak found among evenly spaced samples truly lies: the vertex of the parabola through
// the best sample and its two neighbours, as an offset from the best sample in sample steps.
// A peak at either end, or neighbours that do not bend down, leave it where it is (0).
inline double vertexOffset(std::span<const double> values, std::size_t best) {
    if (best == 0 || best + 1 >= values.size()) return 0.0;
    double left = values[best - 1], centre = values[best], right = values[best + 1];
    double curvature = left - 2 * centre + right;
    return curvature < 0 ? 0.5 * (left - right) / curvature : 0.0;
}

} // namespace lines

#pragma once

// The straight line through points by least squares, as the line finder draws it through the
// syncs it found: x is always a whole count of lines, y a place in the stream.
//
// Whole abscissae keep the sums exact (far below 2^53), so the determinant n·Σx² − (Σx)² is
// exact too: zero when every point lies on one line, and at least n − 1 ≥ 1 otherwise. A slope is
// taken when it is above one half, which tells the two apart whatever the size of the sums.
namespace lines::linefit {

struct LineSums {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;

    void add(double x, double y) { n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y; }

    double determinant() const { return n * sxx - sx * sx; }

    // Whether the points lie on more than one line, so that they have a slope.
    bool sloped() const { return determinant() > 0.5; }

    // The slope of the fit, or 0 where the points have none.
    double slope() const { return sloped() ? (n * sxy - sx * sy) / determinant() : 0.0; }

    // The fit's value at x = 0 for a given slope, or 0 without points.
    double offset(double slope) const { return n > 0 ? (sy - slope * sx) / n : 0.0; }
};

} // namespace lines::linefit

/*
 * Lays the mesh of a pass's control points over a map and finds, for cells whose centres fall in
 * it, the line and word seen there. The constructor projects the points once, turns them into cell
 * units and bounds them by a window; walk() then fills the mesh's triangles and hands each hit to
 * its caller without storing it. When the constructor has too few points, or none that project,
 * the window stays empty and walk() returns at once.
 */
#include "maps/cell_looks.h"

#include "geo/scan_words.h"

#include <algorithm>
#include <cmath>

namespace maps {
namespace {

// A triangle wider than this many cells joins points across the map's seam (the 180th
// meridian): it is no part of the pass's ground.
constexpr double kSeamCells = 2000.0;

struct Corner {
    double x; // map cells, 0 at the first cell's centre
    double y;
    float line;
    float sample;
};

} // namespace

CellWalk::CellWalk(const geo::PassGeolocation& pass, const MapGrid& grid,
                   const Projector& projector) {
    const std::vector<int>& control = geo::controlWords();
    const std::size_t across = control.size();
    // A quadrilateral needs two lines, and walk() indexes the points as line * across + word, so a
    // short array must not get past here.
    if (pass.lines < 2 || pass.points.size() < across * static_cast<std::size_t>(pass.lines))
        return;
    const std::size_t count = across * static_cast<std::size_t>(pass.lines);
    xs_.resize(count);
    ys_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        geo::LatLon where = geo::latLonOfSurfacePoint(pass.points[i]);
        // x takes the longitude and y the latitude; forward() then overwrites both with projected
        // metres.
        xs_[i] = where.longitude;
        ys_[i] = where.latitude;
    }
    projector.forward(xs_, ys_);
    // Map cells, the first cell's centre at 0, 0.
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (std::size_t i = 0; i < count; ++i) {
        // grid.left is the first cell's outer edge, hence the half: with 1000 m cells, a point
        // 1500 m east of it lands on 1.0, the second column's centre.
        xs_[i] = (xs_[i] - grid.left) / grid.cellMetres - 0.5;
        ys_[i] = (grid.top - ys_[i]) / grid.cellMetres - 0.5;
        if (std::isnan(xs_[i])) continue;
        minX = std::min(minX, xs_[i]), maxX = std::max(maxX, xs_[i]);
        minY = std::min(minY, ys_[i]), maxY = std::max(maxY, ys_[i]);
    }
    // Negated so that it also catches the case where no point projected and the bounds are still
    // infinite.
    if (!(minX <= maxX)) {
        xs_.clear(), ys_.clear();
        return;
    }
    lines_ = pass.lines;
    // Only centres inside the bounds count: minX 2.3 and maxX 5.7 give left 3 and right 6, so
    // columns 3 to 5. Off the map both ends clamp to the same edge and the width is 0.
    window_.left = std::clamp(static_cast<int>(std::ceil(minX)), 0, grid.width);
    window_.top = std::clamp(static_cast<int>(std::ceil(minY)), 0, grid.height);
    const int right = std::clamp(static_cast<int>(std::floor(maxX)) + 1, 0, grid.width);
    const int bottom = std::clamp(static_cast<int>(std::floor(maxY)) + 1, 0, grid.height);
    window_.width = std::max(0, right - window_.left);
    window_.height = std::max(0, bottom - window_.top);
    samples_.resize(across);
    for (std::size_t c = 0; c < across; ++c)
        samples_[c] = static_cast<float>(geo::sampleOfWord(control[c]));
}

void CellWalk::walk(const std::function<void(const CellLook&)>& look) const {
    if (window_.cells() == 0) return;
    const std::size_t across = samples_.size();
    // The word of a scan position, from a table at quarter samples: the words' centres are
    // evenly spaced within each zone, so that the table's straight pieces are theirs.
    constexpr int kTableSteps = 4;
    std::vector<float> wordTable(geo::kScanSamples * kTableSteps + 2);
    for (std::size_t k = 0; k < wordTable.size(); ++k)
        wordTable[k] = static_cast<float>(geo::wordOfSample(static_cast<double>(k) / kTableSteps));
    const auto wordOf = [&](double sample) {
        // Clamped to the last entry but one, so that k + 1 stays in the table. Sample 10.3 is
        // place 41.2: entry 41 and a fifth of the way to entry 42.
        const double at =
            std::clamp(sample * kTableSteps, 0.0, static_cast<double>(wordTable.size() - 2));
        const std::size_t k = static_cast<std::size_t>(at);
        const double t = at - static_cast<double>(k);
        return wordTable[k] + t * (wordTable[k + 1] - wordTable[k]);
    };
    const double middleSample = 0.5 * (geo::kScanSamples - 1);
    const CellWindow& w = window_;

    auto fill = [&](const Corner& a, const Corner& b, const Corner& c) {
        const double x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
        const double y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
        if (x1 - x0 > kSeamCells || y1 - y0 > kSeamCells) return;
        // Twice the signed area. Its sign cancels in the weights below, so corners may turn either
        // way; zero means they lie on one line and would divide by nothing.
        const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area == 0.0) return;
        const int cx0 = std::max(w.left, static_cast<int>(std::ceil(x0)));
        const int cx1 = std::min(w.left + w.width - 1, static_cast<int>(std::floor(x1)));
        const int cy0 = std::max(w.top, static_cast<int>(std::ceil(y0)));
        const int cy1 = std::min(w.top + w.height - 1, static_cast<int>(std::floor(y1)));
        constexpr double kEdge = -1e-9; // a centre on a shared edge belongs to both
        CellLook cell;
        for (int y = cy0; y <= cy1; ++y) {
            for (int x = cx0; x <= cx1; ++x) {
                // Each weight is a part triangle's share of the whole. With a (0, 0), b (4, 0) and
                // c (0, 4), the centre (1, 1) gets wb and wc 0.25 and wa 0.5.
                const double wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
                const double wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
                const double wa = 1.0 - wb - wc;
                if (wa < kEdge || wb < kEdge || wc < kEdge) continue;
                const double line = wa * a.line + wb * b.line + wc * c.line;
                const double sample = wa * a.sample + wb * b.sample + wc * c.sample;
                cell.x = x - w.left;
                cell.y = y - w.top;
                cell.line = static_cast<float>(line);
                cell.word = static_cast<float>(wordOf(sample));
                cell.offNadir = static_cast<float>(std::abs(sample - middleSample));
                // The same `cell` is refilled for the next hit, so a callback must copy what it
                // wants to keep.
                look(cell);
            }
        }
    };

    for (int l = 0; l + 1 < lines_; ++l) {
        for (std::size_t c = 0; c + 1 < across; ++c) {
            auto corner = [&](int line, std::size_t word) {
                const std::size_t i = static_cast<std::size_t>(line) * across + word;
                return Corner{xs_[i], ys_[i], static_cast<float>(line), samples_[word]};
            };
            Corner p = corner(l, c), q = corner(l, c + 1), r = corner(l + 1, c),
                   s = corner(l + 1, c + 1);
            if (std::isnan(p.x) || std::isnan(q.x) || std::isnan(r.x) || std::isnan(s.x)) continue;
            // Both triangles share the diagonal from p to s, so together they cover the
            // quadrilateral without a gap.
            fill(p, q, s);
            fill(p, s, r);
        }
    }
}

} // namespace maps

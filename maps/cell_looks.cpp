#include "maps/cell_looks.h"

#include "geo/scan_words.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

std::size_t CellLooks::seenCells() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) count += seen(i) ? 1 : 0;
    return count;
}

CellLooks lookOfCells(const geo::PassGeolocation& pass, const MapGrid& grid,
                      const Projector& projector) {
    CellLooks looks;
    const std::vector<int>& control = geo::controlWords();
    const std::size_t across = control.size();
    if (pass.lines < 2 || pass.points.size() < across * static_cast<std::size_t>(pass.lines))
        return looks;
    const std::size_t count = across * static_cast<std::size_t>(pass.lines);
    std::vector<double> xs(count), ys(count);
    for (std::size_t i = 0; i < count; ++i) {
        geo::LatLon where = geo::latLonOfSurfacePoint(pass.points[i]);
        xs[i] = where.longitude;
        ys[i] = where.latitude;
    }
    projector.forward(xs, ys);
    // Map cells, the first cell's centre at 0, 0.
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (std::size_t i = 0; i < count; ++i) {
        xs[i] = (xs[i] - grid.left) / grid.cellMetres - 0.5;
        ys[i] = (grid.top - ys[i]) / grid.cellMetres - 0.5;
        if (std::isnan(xs[i])) continue;
        minX = std::min(minX, xs[i]), maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]), maxY = std::max(maxY, ys[i]);
    }
    if (!(minX <= maxX)) return looks;
    looks.left = std::clamp(static_cast<int>(std::ceil(minX)), 0, grid.width);
    looks.top = std::clamp(static_cast<int>(std::ceil(minY)), 0, grid.height);
    const int right = std::clamp(static_cast<int>(std::floor(maxX)) + 1, 0, grid.width);
    const int bottom = std::clamp(static_cast<int>(std::floor(maxY)) + 1, 0, grid.height);
    looks.width = std::max(0, right - looks.left);
    looks.height = std::max(0, bottom - looks.top);
    const std::size_t cells = static_cast<std::size_t>(looks.width) * looks.height;
    const float none = std::numeric_limits<float>::quiet_NaN();
    looks.line.assign(cells, none);
    looks.word.assign(cells, none);
    looks.offNadir.assign(cells, none);
    if (cells == 0) return looks;

    // The word of a scan position, from a table at quarter samples: the words' centres are
    // evenly spaced within each zone, so that the table's straight pieces are theirs.
    constexpr int kTableSteps = 4;
    std::vector<float> wordTable(geo::kScanSamples * kTableSteps + 2);
    for (std::size_t k = 0; k < wordTable.size(); ++k)
        wordTable[k] = static_cast<float>(geo::wordOfSample(static_cast<double>(k) / kTableSteps));
    const auto wordOf = [&](double sample) {
        const double at =
            std::clamp(sample * kTableSteps, 0.0, static_cast<double>(wordTable.size() - 2));
        const std::size_t k = static_cast<std::size_t>(at);
        const double t = at - static_cast<double>(k);
        return wordTable[k] + t * (wordTable[k + 1] - wordTable[k]);
    };
    std::vector<float> samples(across);
    for (std::size_t c = 0; c < across; ++c)
        samples[c] = static_cast<float>(geo::sampleOfWord(control[c]));
    const double middleSample = 0.5 * (geo::kScanSamples - 1);

    auto fill = [&](const Corner& a, const Corner& b, const Corner& c) {
        const double x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
        const double y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
        if (x1 - x0 > kSeamCells || y1 - y0 > kSeamCells) return;
        const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area == 0.0) return;
        const int cx0 = std::max(looks.left, static_cast<int>(std::ceil(x0)));
        const int cx1 = std::min(looks.left + looks.width - 1, static_cast<int>(std::floor(x1)));
        const int cy0 = std::max(looks.top, static_cast<int>(std::ceil(y0)));
        const int cy1 = std::min(looks.top + looks.height - 1, static_cast<int>(std::floor(y1)));
        constexpr double kEdge = -1e-9; // a centre on a shared edge belongs to both
        for (int y = cy0; y <= cy1; ++y) {
            for (int x = cx0; x <= cx1; ++x) {
                const double wb = ((x - a.x) * (c.y - a.y) - (c.x - a.x) * (y - a.y)) / area;
                const double wc = ((b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y)) / area;
                const double wa = 1.0 - wb - wc;
                if (wa < kEdge || wb < kEdge || wc < kEdge) continue;
                const double line = wa * a.line + wb * b.line + wc * c.line;
                const double sample = wa * a.sample + wb * b.sample + wc * c.sample;
                const std::size_t i = looks.index(x - looks.left, y - looks.top);
                looks.line[i] = static_cast<float>(line);
                looks.word[i] = static_cast<float>(wordOf(sample));
                looks.offNadir[i] = static_cast<float>(std::abs(sample - middleSample));
            }
        }
    };

    for (int l = 0; l + 1 < pass.lines; ++l) {
        for (std::size_t c = 0; c + 1 < across; ++c) {
            auto corner = [&](int line, std::size_t word) {
                const std::size_t i = static_cast<std::size_t>(line) * across + word;
                return Corner{xs[i], ys[i], static_cast<float>(line), samples[word]};
            };
            Corner p = corner(l, c), q = corner(l, c + 1), r = corner(l + 1, c),
                   s = corner(l + 1, c + 1);
            if (std::isnan(p.x) || std::isnan(q.x) || std::isnan(r.x) || std::isnan(s.x)) continue;
            fill(p, q, s);
            fill(p, s, r);
        }
    }
    return looks;
}

} // namespace maps

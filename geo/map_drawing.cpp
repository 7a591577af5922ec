#include "geo/map_drawing.h"

#include "geo/ground_box.h"
#include "geo/scan_words.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

namespace geo {
namespace {

constexpr double kBinDegrees = 10.0;
constexpr int kBinsAcross = 36;
constexpr int kBinsDown = 18;

int binIndexOf(LatLon where) {
    int row = std::clamp(static_cast<int>(std::floor((90.0 - where.latitude) / kBinDegrees)), 0,
                         kBinsDown - 1);
    double east = where.longitude < 0.0 ? where.longitude + 360.0 : where.longitude;
    int column = static_cast<int>(std::floor(east / kBinDegrees)) % kBinsAcross;
    return row * kBinsAcross + column;
}

int binIndexOf(BinBox box) {
    return binIndexOf(LatLon{box.south + box.size / 2, box.west + box.size / 2});
}

// Pieces of a line no longer than this on the ground are drawn straight on the picture: over a
// few words the picture's lines and words follow the ground in proportion.
constexpr double kPieceKm = 8.0;
// A piece of line shorter than this whose two ends are off the picture is not looked into.
constexpr double kOffPictureKm = 20.0;
// A piece whose ends are closer than this through the Earth is shorter than kOffPictureKm on
// groundDistanceKm's sphere: that distance is at most 0.6 % longer than the chord (the sphere's
// radius over the ellipsoid's least radius of curvature, 6371 / 6335 km, over a few km).
constexpr double kSurelyOffPictureChordKm = 19.0;

std::optional<Rgb> colourOf(std::string_view text) {
    struct Named {
        std::string_view name;
        Rgb rgb;
    };
    static constexpr Named kNames[] = {
        {"yellow", {255, 255, 0}},  {"red", {255, 0, 0}},    {"green", {0, 255, 0}},
        {"blue", {0, 0, 255}},      {"cyan", {0, 255, 255}}, {"magenta", {255, 0, 255}},
        {"white", {255, 255, 255}}, {"black", {0, 0, 0}},    {"orange", {255, 128, 0}},
    };
    std::string lower;
    for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& named : kNames) {
        if (lower == named.name) return named.rgb;
    }
    std::string_view hex = lower;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) {
        return std::nullopt;
    }
    Rgb rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        rgb[i] = static_cast<uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return rgb;
}

} // namespace

std::function<bool(BinBox)> binsSeenBy(const PassGeolocation& pass) {
    auto seen = std::make_shared<std::vector<bool>>(kBinsAcross * kBinsDown, false);
    constexpr int kLineStep = 16;
    for (int line = 0; line < pass.lines; line += kLineStep) {
        for (int word : controlWords()) {
            (*seen)[static_cast<std::size_t>(binIndexOf(latLonOfWord(pass, line, word)))] = true;
        }
    }
    if (pass.lines > 0) {
        for (int word : controlWords()) {
            (*seen)[static_cast<std::size_t>(
                binIndexOf(latLonOfWord(pass, pass.lines - 1, word)))] = true;
        }
    }
    return [seen](BinBox box) {
        return static_cast<bool>((*seen)[static_cast<std::size_t>(binIndexOf(box))]);
    };
}

std::vector<MapLine> graticule(double degrees, const std::function<bool(BinBox)>& wanted) {
    std::vector<MapLine> lines;
    if (!(degrees > 0.0)) return lines;
    constexpr double kStep = 0.1;
    for (int row = 0; row < kBinsDown; ++row) {
        for (int column = 0; column < kBinsAcross; ++column) {
            BinBox box{90.0 - (row + 1) * kBinDegrees, column * kBinDegrees, kBinDegrees};
            if (!wanted(box)) continue;
            auto west = [&](double east) { return east > 180.0 ? east - 360.0 : east; };
            int steps = static_cast<int>(std::lround(kBinDegrees / kStep));
            // Parallels and meridians at whole multiples of the step, each drawn in the bin
            // where it starts: [south, north) and [west, east).
            for (double k = std::ceil(box.south / degrees); k * degrees < box.south + box.size;
                 ++k) {
                double latitude = k * degrees;
                if (std::abs(latitude) >= 90.0) continue;
                MapLine parallel;
                for (int i = 0; i <= steps; ++i)
                    parallel.points.push_back({latitude, west(box.west + i * kStep)});
                lines.push_back(std::move(parallel));
            }
            for (double k = std::ceil(box.west / degrees); k * degrees < box.west + box.size; ++k) {
                double longitude = west(k * degrees);
                MapLine meridian;
                for (int i = 0; i <= steps; ++i)
                    meridian.points.push_back({box.south + i * kStep, longitude});
                lines.push_back(std::move(meridian));
            }
        }
    }
    return lines;
}

std::vector<MapMark> marksOf(const PassGeolocation& pass, const std::vector<MapLine>& lines,
                             MapFeature feature) {
    return marksOf(pass, groundBoxOf(pass), lines, feature);
}

std::vector<MapMark> marksOf(const PassGeolocation& pass, const GroundBox& box,
                             std::span<const MapLine> lines, MapFeature feature) {
    // Each word once, as the lines come: a word is marked in a map of the picture's words and
    // noted the first time; the few noted are put in order at the end (reading the whole map
    // out would cost more than the lines).
    std::vector<bool> marked(static_cast<std::size_t>(std::max(pass.lines, 0)) * kChannelWords,
                             false);
    std::vector<std::size_t> noted;
    auto mark = [&](PicturePoint at) {
        int line = static_cast<int>(std::lround(at.line));
        int word = static_cast<int>(std::lround(at.word));
        if (line < 0 || line >= pass.lines || word < 0 || word >= kChannelWords) return;
        std::size_t index =
            static_cast<std::size_t>(line) * kChannelWords + static_cast<std::size_t>(word);
        if (marked[index]) return;
        marked[index] = true;
        noted.push_back(index);
    };
    // A place outside the box about the picture has no picture point: nothing to solve.
    auto locateGround = [&](Vec3 ground, std::optional<PicturePoint> near) {
        return box.contains(ground) ? pictureOf(pass, ground, near) : std::nullopt;
    };
    auto locate = [&](LatLon where, std::optional<PicturePoint> near) {
        return locateGround(surfacePointOf(where), near);
    };
    auto join = [&](PicturePoint from, PicturePoint to) {
        // Between two points on the picture, every word the straight line meets.
        double span = std::max(std::abs(to.line - from.line), std::abs(to.word - from.word));
        if (span >= 16.0) return;
        int steps = static_cast<int>(std::ceil(span));
        for (int s = 1; s < steps; ++s) {
            double g = static_cast<double>(s) / steps;
            mark({from.line + g * (to.line - from.line), from.word + g * (to.word - from.word)});
        }
    };
    for (const MapLine& mapLine : lines) {
        std::optional<PicturePoint> previous;
        std::optional<PicturePoint> vertex;
        Vec3 groundBefore;
        for (std::size_t i = 0; i < mapLine.points.size(); ++i) {
            LatLon here = mapLine.points[i];
            const Vec3 ground = surfacePointOf(here);
            std::optional<PicturePoint> at = locateGround(ground, previous ? previous : vertex);
            if (i > 0) {
                LatLon from = mapLine.points[i - 1];
                bool acrossDateLine = std::abs(here.longitude - from.longitude) > 180.0;
                // A short piece with neither end on the picture cannot reach far into it: it
                // is left out whole, which is most of the lines of the bins a pass sees.
                bool endsOff = !vertex && !at;
                int pieces = 1;
                if (!acrossDateLine &&
                    !(endsOff && norm(ground - groundBefore) < kSurelyOffPictureChordKm)) {
                    double km = groundDistanceKm(from, here);
                    bool offPicture = endsOff && km < kOffPictureKm;
                    pieces = offPicture ? 1 : static_cast<int>(std::ceil(km / kPieceKm));
                }
                for (int piece = 1; piece < pieces; ++piece) {
                    double f = static_cast<double>(piece) / pieces;
                    LatLon between{from.latitude + f * (here.latitude - from.latitude),
                                   from.longitude + f * (here.longitude - from.longitude)};
                    std::optional<PicturePoint> inner = locate(between, previous);
                    if (inner && previous) join(*previous, *inner);
                    if (inner) mark(*inner);
                    previous = inner;
                }
                if (acrossDateLine) previous.reset();
            }
            if (at && previous) join(*previous, *at);
            if (at) mark(*at);
            previous = at;
            vertex = at;
            groundBefore = ground;
        }
    }
    std::sort(noted.begin(), noted.end());
    std::vector<MapMark> marks;
    marks.reserve(noted.size());
    for (std::size_t at : noted) {
        marks.push_back(
            {static_cast<int>(at / kChannelWords), static_cast<int>(at % kChannelWords), feature});
    }
    return marks;
}

tulma::Result<MapColours, GeoError> parseMapColours(std::string_view text) {
    MapColours colours;
    Rgb* slots[] = {&colours.coastline, &colours.border, &colours.grid};
    std::size_t slot = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        std::string_view one = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        std::optional<Rgb> rgb = colourOf(one);
        if (!rgb || slot == 3) {
            return tulma::fail(GeoError{
                GeoProblem::BadOption,
                "--map-colour takes up to three colours (coastlines, borders, grid), each a "
                "name or RRGGBB in hexadecimal, not \"" +
                    std::string(text) + "\""});
        }
        if (slot == 0 && comma == std::string_view::npos) {
            colours = {*rgb, *rgb, *rgb};
            return colours;
        }
        *slots[slot++] = *rgb;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return colours;
}

namespace {

// Each pixel a mark falls on, row after row, and its feature, in the marks' order.
template <typename Paint>
void forEachMarkedPixel(const PictureLayout& layout, const std::vector<MapMark>& marks,
                        Paint paint) {
    for (const MapMark& m : marks) {
        if (m.line < 0 || m.line >= layout.rows) continue;
        int row = layout.linesReversed ? layout.rows - 1 - m.line : m.line;
        int word = layout.wordsReversed ? kChannelWords - 1 - m.word : m.word;
        for (int start : layout.imageStarts) {
            int column = start + word;
            if (column < 0 || column >= layout.width) continue;
            paint(static_cast<std::size_t>(row) * static_cast<std::size_t>(layout.width) +
                      static_cast<std::size_t>(column),
                  m.feature);
        }
    }
}

} // namespace

void paintMarks(std::span<uint8_t> rgb, const PictureLayout& layout,
                const std::vector<MapMark>& marks, const MapColours& colours) {
    forEachMarkedPixel(layout, marks, [&](std::size_t pixel, MapFeature feature) {
        const Rgb& colour = feature == MapFeature::Coastline ? colours.coastline
                            : feature == MapFeature::Border  ? colours.border
                                                             : colours.grid;
        const std::size_t at = pixel * 3;
        if (at + 3 > rgb.size()) return;
        std::copy(colour.begin(), colour.end(), rgb.begin() + static_cast<std::ptrdiff_t>(at));
    });
}

void paintMarkIndices(std::span<uint8_t> indices, const PictureLayout& layout,
                      const std::vector<MapMark>& marks, const MarkIndices& entries) {
    forEachMarkedPixel(layout, marks, [&](std::size_t pixel, MapFeature feature) {
        if (pixel >= indices.size()) return;
        indices[pixel] = feature == MapFeature::Coastline ? entries.coastline
                         : feature == MapFeature::Border  ? entries.border
                                                          : entries.grid;
    });
}

} // namespace geo

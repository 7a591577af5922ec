/*
 * Writes a pass's control points as CSV text, one row a point. Points are stored in received
 * order, control word after control word within a line, while rows come out in the picture's
 * order, so a turned picture is read backwards and its words renumbered. Each line is gathered in
 * one string and written at once.
 */
#include "geo/geolocation_csv.h"

#include "geo/scan_words.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace geo {
namespace {

void append(std::string& out, double value) {
    char text[32];
    // Five decimals of a degree are about a metre on the ground.
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 5).ptr;
    out.append(text, end);
}

void append(std::string& out, int value) {
    char text[16];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

} // namespace

void writeGeolocationCsv(std::ostream& out, const PassGeolocation& pass,
                         CsvOrientation orientation) {
    out << "line,word,latitude,longitude\n";
    const std::vector<int>& words = controlWords();
    const std::size_t perLine = words.size();
    std::string rows;
    rows.reserve(perLine * 32);
    for (int pictureLine = 0; pictureLine < pass.lines; ++pictureLine) {
        int line = orientation.linesReversed ? pass.lines - 1 - pictureLine : pictureLine;
        rows.clear();
        for (std::size_t k = 0; k < perLine; ++k) {
            // The control points themselves: no interpolation is needed at them.
            std::size_t at = orientation.wordsReversed ? perLine - 1 - k : k;
            LatLon where =
                latLonOfSurfacePoint(pass.points[static_cast<std::size_t>(line) * perLine + at]);
            append(rows, pictureLine);
            rows += ',';
            // When reversed, the last control word 908 comes first and is written as 0, so the
            // word column still ascends.
            append(rows, orientation.wordsReversed ? kChannelWords - 1 - words[at] : words[at]);
            rows += ',';
            append(rows, where.latitude);
            rows += ',';
            append(rows, where.longitude);
            rows += '\n';
        }
        out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    }
}

} // namespace geo

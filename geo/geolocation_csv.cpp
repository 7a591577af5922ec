#include "geo/geolocation_csv.h"

#include "geo/scan_words.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace geo {

void writeGeolocationCsv(std::ostream& out, const PassGeolocation& pass,
                         CsvOrientation orientation) {
    out << "line,word,latitude,longitude\n";
    std::vector<int> words = controlWords();
    if (orientation.wordsReversed) std::reverse(words.begin(), words.end());
    char row[96];
    for (int pictureLine = 0; pictureLine < pass.lines; ++pictureLine) {
        int line = orientation.linesReversed ? pass.lines - 1 - pictureLine : pictureLine;
        for (int word : words) {
            LatLon at = latLonOfWord(pass, line, word);
            int pictureWord = orientation.wordsReversed ? kChannelWords - 1 - word : word;
            int n = std::snprintf(row, sizeof row, "%d,%d,%.5f,%.5f\n", pictureLine, pictureWord,
                                  at.latitude, at.longitude);
            out.write(row, n);
        }
    }
}

} // namespace geo

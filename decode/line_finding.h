#pragma once

#include <cstdint>
#include <span>

#include "images/grey_picture.h"
#include "lines/line_finder.h"
#include "lines/picture_rows.h"

// The line finder as tulma-decode uses it: the engine's pixels are pushed in as they come, and
// each line, cut at its sync and brought to the 2080 words of an APT line, is kept as it comes
// out; at the end come the picture and what was found on the way. Everything else of
// tulma-decode sees the line finder only through this.
struct FoundLines {
    LineReport report;  // its failure TooShort also for a stream of fewer than three lines
    GreyPicture words;  // the straight lines, 2080 words each
};

class LineFinding {
public:
    // Pixels: three lines of the shortest period looked for, which the syncs are found in.
    static constexpr long kLeastPixels = 3 * 3840;

    // Room for the lines of about `pixels` pixels, set aside at once so that the picture is
    // not copied as it grows.
    void expect(int64_t pixels);
    void push(std::span<const uint8_t> pixels);
    [[nodiscard]] FoundLines finish();

private:
    LineFinder finder_;
    PictureRows words_;
    LineSink sink_ = [this](const FoundLine& line) { words_.add(line.values); };
};

// Fuzz target: the line finder over a stream of APT-like lines made from the input (a line
// period, a drift, the syncs of both channels or none, the rest of each line the input's bytes),
// pushed once whole and once in chunks of sizes the input chooses. The lines and the report
// must be the same either way: the finder holds its stream across pushes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "apt/apt_format.h"
#include "lines/line_finder.h"

using lines::FoundLine;
using lines::LineFinder;
using lines::LineReport;
using lines::LineSink;

namespace {

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "line finder fuzz: %s\n", what);
    std::abort();
}

struct Taken {
    long number;
    double start;
    long syncLine;
    double syncPosition;
    bool found;
    std::vector<uint8_t> values;
    bool operator==(const Taken&) const = default;
};

struct Result {
    std::vector<Taken> lines;
    LineReport report;
};

Result run(std::span<const uint8_t> stream, std::span<const std::size_t> chunks) {
    Result result;
    LineSink sink = [&](const FoundLine& line) {
        result.lines.push_back({line.number,
                                line.start,
                                line.sync.line,
                                line.sync.position,
                                line.sync.found,
                                {line.values.begin(), line.values.end()}});
    };
    LineFinder finder;
    std::size_t at = 0;
    for (std::size_t chunk : chunks) {
        if (at >= stream.size()) break;
        const std::size_t size = std::min(chunk, stream.size() - at);
        finder.push(stream.subspan(at, size), sink);
        at += size;
    }
    if (at < stream.size()) finder.push(stream.subspan(at), sink);
    result.report = finder.finish(sink);
    return result;
}

bool sameReport(const LineReport& a, const LineReport& b) {
    return a.failure == b.failure && a.pixels == b.pixels && a.lines == b.lines &&
           a.found == b.found && a.unlockedLines == b.unlockedLines && a.width == b.width &&
           a.course.offset == b.course.offset && a.course.period == b.course.period &&
           a.syncs.size() == b.syncs.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    // The stream: lines of 3840 to 5887 pixels, drifting by up to +-1 pixel a line.
    const double period = 3840 + ((data[0] << 8 | data[1]) % 2048);
    const double drift = (static_cast<int>(data[2]) - 128) / 128.0;
    const bool syncs = data[3] & 1;
    const int lines = 4 + data[3] % 40;
    uint32_t state = static_cast<uint32_t>(data[4] | data[5] << 8 | data[6] << 16 | data[7] << 24);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::span<const uint8_t> body(data + 8, size - 8);
    std::vector<uint8_t> stream;
    double lineStart = 0;
    for (int line = 0; line < lines; ++line) {
        const double length = period + drift * line;
        const auto end = static_cast<std::size_t>(lineStart + length);
        while (stream.size() < end) {
            const auto word = static_cast<int>((static_cast<double>(stream.size()) - lineStart) *
                                               apt::kWordsPerLine / length);
            // The picture words from the input, the same in every line, in the middle of the
            // range; the syncs at the start of each channel.
            const auto inLine = stream.size() - static_cast<std::size_t>(lineStart);
            int value = body.empty() ? 128 : 60 + body[inLine % body.size()] % 128;
            const int b = word - apt::kChannelB.sync;
            if (syncs && word < apt::kSyncWords)
                value = apt::syncAWords()[static_cast<std::size_t>(word)];
            if (syncs && b >= 0 && b < apt::kSyncWords)
                value = apt::syncBWords()[static_cast<std::size_t>(b)];
            stream.push_back(static_cast<uint8_t>(
                std::clamp(value + static_cast<int>(next() % 24) - 12, 0, 255)));
        }
        lineStart += length;
    }

    std::vector<std::size_t> chunks;
    for (std::size_t pushed = 0; pushed < stream.size();) {
        const std::size_t chunk = 1 + next() % (next() % 4 == 0 ? 50 : 9000);
        chunks.push_back(chunk);
        pushed += chunk;
    }
    const std::size_t whole[] = {stream.size()};
    Result once = run(stream, whole);
    Result pieces = run(stream, chunks);
    require(sameReport(once.report, pieces.report),
            "the report depends on the chunks the stream came in");
    require(once.lines == pieces.lines, "the lines depend on the chunks the stream came in");
    for (const Taken& line : once.lines)
        require(line.values.size() == 2080, "a line of APT words is not 2080 words");
    return 0;
}

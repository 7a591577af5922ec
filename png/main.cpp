// tulma-png: turns tulma's raw output into a straight greyscale PNG.
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "apt/apt_format.h"
#include "apt/atomic_output.h"
#include "apt/long_options.h"
#include "apt/png_file.h"
#include "lines/channel_select.h"
#include "lines/contrast.h"
#include "lines/line_cutter.h"
#include "lines/line_finder.h"
#include "png/auto_report.h"
#include "png/png_command_line.h"
#include "png/stream_input.h"
#include "png/tulma_run.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tulma-png: error: %s\n", message.c_str());
    return 1;
}

// The picture, a line at a time; a stream of more lines than a picture can hold is noted and
// the lines beyond are not kept.
struct PictureRows {
    GreyPicture picture;
    bool tooMany = false;

    void add(std::span<const uint8_t> row) {
        if (picture.height == INT_MAX) {
            tooMany = true;
            return;
        }
        picture.width = static_cast<int>(row.size());
        picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
        ++picture.height;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    PngSettings settings;
    if (auto status = startTool("tulma-png", arguments, pngUsage(), settings, readPngCommandLine)) return *status;
    std::string error;
    DemodSettings run;
    if (!readTulmaRun(settings.tulmaArguments, run, error)) {
        return fail("--tulma \"" + settings.tulmaArguments + "\" is not a command line tulma takes:\n" + error);
    }

    PictureRows rows;
    std::optional<long> pixels;
    if (settings.findLines) {
        LineFinderSettings finding;
        finding.layout = settings.apt ? LineLayout::AptWords : LineLayout::StreamPixels;
        LineFinder finder(finding);
        LineSink keep = [&](const FoundLine& line) { rows.add(line.values); };
        pixels = readInChunks(settings.input, [&](std::span<const uint8_t> chunk) { finder.push(chunk, keep); }, error);
        if (!pixels) return fail(error);
        if (*pixels == 0) return fail(settings.input + " is empty: tulma wrote no pixel");
        LineReport report = finder.finish(keep);
        if (report.failure != LineFailure::None) {
            return fail(describeLineFailure(report, settings.input, run, settings.vocBlockSamples));
        }
        std::fputs(describeLines(report, run, settings.vocBlockSamples).c_str(), stdout);
    } else {
        int width = settings.lineWidth();
        LineCutter cutter(width, settings.apt ? apt::kWordsPerLine : width);
        auto keep = [&](std::span<const uint8_t> line) { rows.add(line); };
        pixels = readInChunks(settings.input, [&](std::span<const uint8_t> chunk) { cutter.push(chunk, keep); }, error);
        if (!pixels) return fail(error);
        if (*pixels == 0) return fail(settings.input + " is empty: tulma wrote no pixel");
        cutter.finish(keep);
        if (cutter.lines() == 0) {
            return fail("the width " + std::to_string(width) + " is larger than the input, which holds " +
                        std::to_string(*pixels) + " pixels");
        }
    }
    if (rows.tooMany) {
        return fail(settings.input + " gives more than " + std::to_string(INT_MAX) +
                    " lines, more than a picture holds: give a larger --width");
    }
    GreyPicture& picture = rows.picture;
    if (settings.normalize) std::printf("%s\n", describeStretch(stretchContrast(picture, settings.apt)).c_str());
    if (settings.apt && settings.channel != ChannelChoice::Both) picture = selectChannel(picture, settings.channel);

    error = writeFileAtomically(settings.output, [&](std::FILE* file) { return writePng(file, picture); });
    if (!error.empty()) return fail("cannot write " + settings.output + ": " + error);
    std::printf("picture: %s, %d x %d\n", settings.output.c_str(), picture.width, picture.height);
    return 0;
}

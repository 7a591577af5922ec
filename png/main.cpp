// tulma-png: turns tulma's raw output into a straight greyscale PNG.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apt/apt_format.h"
#include "engine_runs/line_report.h"
#include "engine_runs/tulma_run.h"
#include "geography/picture_geography.h"
#include "lines/line_cutter.h"
#include "lines/line_finder.h"
#include "lines/picture_rows.h"
#include "outputs/output_file.h"
#include "png/png_command_line.h"
#include "png/stream_input.h"
#include "products/picture_products.h"
#include "products/product_files.h"
#include "startup/processors.h"
#include "startup/tool_start.h"

using images::GreyPicture;

using lines::FoundLine;
using lines::LineCutter;
using lines::LineFailure;
using lines::LineFinder;
using lines::LineFinderSettings;
using lines::LineLayout;
using lines::LineReport;
using lines::LineSink;
using lines::PictureRows;

using startup::processorsAvailable;
using startup::reportFailure;
using startup::runCompanionTool;
using startup::startTool;

using outputs::describeOutputError;
using outputs::OutputFile;

namespace {

constexpr const char* kTool = "tulma-png";

int fail(const std::string& message) { return reportFailure(kTool, message); }

// Room in `rows` for the lines a stream of `pixels` gives at most.
void expect(PictureRows& rows, std::optional<std::uintmax_t> pixels, double shortestLine,
            int width) {
    if (!pixels) return;
    double lines =
        std::min(static_cast<double>(*pixels) / shortestLine + 2, static_cast<double>(INT_MAX));
    rows.reserve(static_cast<std::size_t>(lines), width);
}

// Reads the input a chunk at a time into `push`, until its end or until the picture holds as
// many lines as it can. The pixels read, or why none were (an empty input among them).
tulma::Result<long, png::StreamInputError>
readLines(const std::string& input, const PictureRows& rows,
          const std::function<void(std::span<const uint8_t>)>& push) {
    return png::readInChunks(input, [&](std::span<const uint8_t> chunk) {
        push(chunk);
        return !rows.tooMany;
    });
}

std::string tooManyLines(const std::string& input) {
    return input + " gives more than " + std::to_string(INT_MAX) +
           " lines, more than a picture holds: give a larger --width";
}

int runPng(std::span<const std::string_view> arguments) {
    png::PngSettings settings;
    if (auto status =
            startTool({kTool, png::pngUsage()}, arguments, settings, png::readPngCommandLine))
        return *status;
    std::string error;
    // Without --tulma, a run over a .WAV with tulma's start values for it.
    DemodSettings run = engine_runs::startRunOf(FileKind::Wav);
    if (settings.tulmaGiven) {
        auto told = engine_runs::readTulmaRun(settings.tulmaArguments);
        if (!told) {
            return fail("--tulma \"" + settings.tulmaArguments +
                        "\" is not a command line tulma takes: " + told.error().message);
        }
        run = *told;
        if (auto makes = engine_runs::checkRunMakesStream(run, settings.vocBlockSamples); !makes) {
            return fail("--tulma \"" + settings.tulmaArguments +
                        "\" is no run that makes a stream: " + makes.error().message);
        }
    }
    const std::string inputs[] = {settings.input};
    auto output = OutputFile::open(settings.output, inputs);
    if (!output) return fail(describeOutputError(settings.output, output.error()));
    std::optional<OutputFile> table;
    if (!settings.temperatureCsv.empty()) {
        auto opened = OutputFile::open(settings.temperatureCsv, inputs);
        if (!opened) return fail(describeOutputError(settings.temperatureCsv, opened.error()));
        table = std::move(*opened);
        if (table->sameFileAs(*output))
            return fail("--temperature-csv " + settings.temperatureCsv +
                        " is the picture's own file");
    }
    // The stream is read a chunk at a time and each line kept as it comes: memory follows the
    // picture, not the stream.
    PictureRows rows;
    double firstLineSeconds = 0.0; // of the picture's first line, after the stream's first pixel
    if (settings.findLines) {
        if (!settings.tulmaGiven) {
            std::printf(
                "tulma run assumed: the .WAV start values %s; give --tulma \"ARGS\" when it ran "
                "otherwise\n",
                engine_runs::runText(run).c_str());
        }
        LineFinderSettings finding;
        finding.layout = settings.apt ? LineLayout::AptWords : LineLayout::StreamPixels;
        LineFinder finder(finding);
        expect(rows, png::regularFileSize(settings.input),
               finding.period.nominal * finding.period.lowest,
               settings.apt
                   ? apt::kWordsPerLine
                   : static_cast<int>(finding.period.nominal * finding.period.highest) + 1);
        LineSink keep = [&](const FoundLine& line) { rows.add(line.values); };
        auto read = readLines(settings.input, rows,
                              [&](std::span<const uint8_t> chunk) { finder.push(chunk, keep); });
        if (!read) return fail(read.error().message);
        LineReport report = finder.finish(keep);
        if (report.failure != LineFailure::None) {
            return fail(engine_runs::describeLineFailure(report, settings.input, run,
                                                         settings.vocBlockSamples));
        }
        for (const engine_runs::ReportLine& line :
             engine_runs::describeLines(report, run, settings.vocBlockSamples)) {
            std::printf("%s\n", line.text.c_str());
        }
        if (report.course.period > 0)
            firstLineSeconds = report.course.offset / report.course.period / apt::kLinesPerSecond;
    } else {
        int width = settings.lineWidth();
        std::optional<std::uintmax_t> size = png::regularFileSize(settings.input);
        if (size &&
            *size / static_cast<std::uintmax_t>(width) > static_cast<std::uintmax_t>(INT_MAX)) {
            return fail(tooManyLines(settings.input));
        }
        LineCutter cutter(width, settings.apt ? apt::kWordsPerLine : width);
        expect(rows, size, width, settings.apt ? apt::kWordsPerLine : width);
        auto keep = [&](std::span<const uint8_t> line) { rows.add(line); };
        auto read = readLines(settings.input, rows,
                              [&](std::span<const uint8_t> chunk) { cutter.push(chunk, keep); });
        if (!read) return fail(read.error().message);
        const long pixels = *read;
        cutter.finish(keep);
        if (cutter.lines() == 0) {
            return fail("the width " + std::to_string(width) +
                        " is larger than the input, which holds " + std::to_string(pixels) +
                        " pixels");
        }
    }
    if (rows.tooMany) return fail(tooManyLines(settings.input));
    GreyPicture& picture = rows.picture;

    products::PictureProducts made;
    std::vector<std::string> geographyReport;
    if (settings.apt) {
        // Where the pass lies, from the picture as received: a northbound one is turned.
        products::ProductSettings productSettings = settings.productSettings();
        std::optional<geography::PictureGeography> geography;
        if (settings.geography.wanted()) {
            geography::PictureQuestion question;
            if (settings.products.satellite)
                question.satellite = products::satelliteNumber(*settings.products.satellite);
            question.recording = settings.input;
            question.durationSeconds = picture.height / apt::kLinesPerSecond;
            question.firstLineSeconds = firstLineSeconds;
            auto located = geography::locatePicture(question, settings.geography, picture);
            if (!located) return fail(located.error().message);
            geography = std::move(*located);
            productSettings.orientation = geography::orientationFor(*geography, settings.geography,
                                                                    productSettings.orientation);
            geography::datePass(*geography, productSettings);
            if (!productSettings.satellite)
                productSettings.satellite = products::satelliteOfNumber(geography->satellite);
        }
        auto outcome = products::makeProducts(std::move(picture), productSettings);
        if (!outcome) return fail(outcome.error().message);
        made = std::move(*outcome);
        if (geography) {
            geographyReport = geography->report;
            if (auto finished =
                    geography::finishPicture(made, productSettings, *geography, settings.geography,
                                             {settings.input}, geographyReport);
                !finished) {
                return fail(finished.error().message);
            }
        }
    } else {
        if (settings.normalize)
            made.report.push_back(products::describeStretch(products::stretchPercentiles(picture)));
        made.grey = std::move(picture);
    }
    for (const std::string& line : made.report) std::printf("%s\n", line.c_str());
    for (const std::string& line : geographyReport) std::printf("%s\n", line.c_str());

    if (auto written = products::writeProductPicture(*output, made, processorsAvailable());
        !written) {
        return fail("cannot write " + settings.output + ": " + written.error().message);
    }
    std::vector<OutputFile*> outputs = {&*output};
    if (table) {
        if (auto written = products::writeTemperatureCsv(*table, *made.temperatures); !written) {
            return fail("cannot write " + settings.temperatureCsv + ": " + written.error().reason);
        }
        outputs.push_back(&*table);
    }
    if (auto placed = outputs::commitTogether(outputs); !placed) {
        return fail(describeOutputError(placed.error().name, placed.error()));
    }
    std::printf("picture: %s, %d x %d\n", settings.output.c_str(), made.width(), made.height());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    return runCompanionTool(kTool, [&] { return runPng(arguments); });
}

// tulma-png: turns tulma's raw output into a straight greyscale PNG.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apt/apt_format.h"
#include "apt/output_file.h"
#include "apt/tool_start.h"
#include "png/line_period.h"
#include "png/line_resampler.h"
#include "png/png_command_line.h"
#include "png/straightening.h"
#include "png/sync_search.h"
#include "png/timing_report.h"
#include "png/tulma_run.h"
#include "products/picture_products.h"
#include "products/product_files.h"

namespace {

constexpr const char* kTool = "tulma-png";

int fail(const std::string& message) { return reportFailure(kTool, message); }

bool readStream(const std::string& name, std::vector<uint8_t>& pixels, std::string& error) {
    std::FILE* file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    uint8_t chunk[65536];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) pixels.insert(pixels.end(), chunk, chunk + count);
    bool failed = std::ferror(file) != 0;
    int reason = errno;
    if (file != stdin) std::fclose(file);
    if (failed) {
        error = "cannot read " + name + ": " + std::strerror(reason);
        return false;
    }
    if (pixels.empty()) {
        error = name + " is empty: tulma wrote no pixel";
        return false;
    }
    return true;
}

int runPng(std::span<const std::string_view> arguments) {
    PngSettings settings;
    if (auto status = startTool({kTool, pngUsage()}, arguments, settings, readPngCommandLine)) return *status;
    std::string error;
    DemodSettings run;
    if (!readTulmaRun(settings.tulmaArguments, run, error)) {
        return fail("--tulma \"" + settings.tulmaArguments + "\" is not a command line tulma takes: " + error);
    }
    if (auto impossible = whyNoRunCanHave(run, settings.vocBlockSamples)) {
        return fail("--tulma \"" + settings.tulmaArguments + "\" is no run that makes a stream: " + *impossible);
    }
    OutputError outputError;
    const std::string inputs[] = {settings.input};
    std::optional<OutputFile> output = OutputFile::open(settings.output, inputs, outputError);
    if (!output) return fail(describeOutputError(settings.output, outputError));
    std::optional<OutputFile> table;
    if (!settings.temperatureCsv.empty()) {
        table = OutputFile::open(settings.temperatureCsv, inputs, outputError);
        if (!table) return fail(describeOutputError(settings.temperatureCsv, outputError));
        if (table->sameFileAs(*output)) return fail("--temperature-csv " + settings.temperatureCsv + " is the picture's own file");
    }
    std::vector<uint8_t> pixels;
    if (!readStream(settings.input, pixels, error)) return fail(error);

    GreyPicture picture;
    if (settings.findLines) {
        if (!settings.tulmaGiven) {
            std::printf("tulma run assumed: the .WAV start values %s; give --tulma \"ARGS\" when it ran "
                        "otherwise\n", runFactorsText(run).c_str());
        }
        auto roughPeriod = findLinePeriod(pixels);
        if (!roughPeriod && pixels.size() >= 2 * 3840) {
            return fail("no line period found in " + settings.input + ": it does not repeat itself");
        }
        if (!roughPeriod) {
            return fail(settings.input + " is too short to find its lines: " + std::to_string(pixels.size()) +
                        " pixels, and --auto needs at least two lines of 3840 or more");
        }
        auto fit = findSyncs(pixels, *roughPeriod);
        if (!fit) return fail("no sync found in " + settings.input + ": it does not look like an APT picture");
        LineTiming timing{fit->period, *roughPeriod, static_cast<long>(fit->lines.size()), fit->found};
        std::fputs(timingReport(timing, run, settings.vocBlockSamples).c_str(), stdout);
        int width = settings.apt ? apt::kWordsPerLine : static_cast<int>(std::lround(fit->period));
        picture = resampleLines(pixels, straightLineStarts(*fit), fit->period, width);
    } else {
        int width = settings.lineWidth();
        if (static_cast<std::size_t>(width) > pixels.size()) {
            return fail("the width " + std::to_string(width) + " is larger than the input, which holds " +
                        std::to_string(pixels.size()) + " pixels");
        }
        picture = cutLines(pixels, width);
        if (settings.apt) {
            std::vector<double> starts(static_cast<std::size_t>(picture.height));
            for (std::size_t i = 0; i < starts.size(); ++i) starts[i] = static_cast<double>(i) * width;
            picture = resampleLines(pixels, starts, width, apt::kWordsPerLine);
        }
    }
    products::PictureProducts made;
    if (settings.apt) {
        auto outcome = products::makeProducts(std::move(picture), settings.productSettings());
        if (auto* failed = std::get_if<products::ProductError>(&outcome)) return fail(failed->message);
        made = std::move(std::get<products::PictureProducts>(outcome));
    } else {
        if (settings.normalize) made.report.push_back(products::describeStretch(products::stretchPercentiles(picture)));
        made.grey = std::move(picture);
    }
    for (const std::string& line : made.report) std::printf("%s\n", line.c_str());

    if (!products::writeProductPicture(*output, made, error)) return fail("cannot write " + settings.output + ": " + error);
    std::vector<OutputFile*> outputs = {&*output};
    if (table) {
        if (!products::writeTemperatureCsv(*table, *made.temperatures, error)) {
            return fail("cannot write " + settings.temperatureCsv + ": " + error);
        }
        outputs.push_back(&*table);
    }
    if (!commitTogether(outputs)) {
        for (OutputFile* file : outputs) {
            if (file->error()) return fail(describeOutputError(file->name(), file->error()));
        }
        return fail("cannot put " + settings.output + " in place");
    }
    std::printf("picture: %s, %d x %d\n", settings.output.c_str(), made.width(), made.height());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    return runCompanionTool(kTool, [&] { return runPng(arguments); });
}

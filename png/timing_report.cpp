#include "png/timing_report.h"

#include <cstdio>

#include "apt/apt_format.h"
#include "formats/sample_formats.h"
#include "formats/signed_figure.h"
#include "png/timing_suggestion.h"

namespace {

std::string factorText(char letter, long value) {
    SignedFigure figure = signedFigure(value);
    std::string text(1, '/');
    text += letter;
    text += figure.sign;
    return text + std::to_string(figure.magnitude);
}

long blockSamplesOf(const DemodSettings& run, long vocBlockSamples) {
    return run.fileKind == FileKind::Voc ? vocBlockSamples : sample_formats::kFixedBlockSamples;
}

} // namespace

std::string timingFactorsText(TimingFactors factors) {
    return factorText('C', factors.coarseTiming) + " " + factorText('F', factors.fineTiming);
}

std::string runFactorsText(const DemodSettings& run) {
    return factorText('E', run.evenAdjust) + " " + factorText('O', run.oddAdjust) + " " +
           timingFactorsText({run.coarseTiming, run.fineTiming});
}

double recordingSamplesPerLine(const LineTiming& timing, const DemodSettings& run, long vocBlockSamples) {
    TimingFactors used{run.coarseTiming, run.fineTiming};
    return timing.period / pixelsPerPair(used) /
           pairsPerSample(blockSamplesOf(run, vocBlockSamples), run.evenAdjust, run.oddAdjust);
}

std::string timingReport(const LineTiming& timing, const DemodSettings& run, long vocBlockSamples) {
    std::string text;
    char line[320];
    auto add = [&](int length) {
        if (length > 0) text.append(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
    };
    add(std::snprintf(line, sizeof line, "line period: %.4f pixels (autocorrelation %.2f)\n", timing.period,
                      timing.autocorrelation));
    add(std::snprintf(line, sizeof line, "skew: %+.4f pixels per line\n",
                      timing.period - apt::kSamplesPerLine));
    add(std::snprintf(line, sizeof line, "sync: found on %ld of %ld lines (%.1f %%)\n", timing.found, timing.lines,
                      timing.lines > 0 ? 100.0 * static_cast<double>(timing.found) / static_cast<double>(timing.lines)
                                       : 0.0));
    add(std::snprintf(line, sizeof line, "tulma ran with: %s, %ld-sample blocks\n", runFactorsText(run).c_str(),
                      blockSamplesOf(run, vocBlockSamples)));
    double samplesPerLine = recordingSamplesPerLine(timing, run, vocBlockSamples);
    add(std::snprintf(line, sizeof line,
                      "recording: %.3f samples per line (%.2f samples per second), if /E and /O make up for "
                      "the samples lost at block ends\n",
                      samplesPerLine, samplesPerLine * apt::kLinesPerSecond));
    TimingSuggestion suggestion = suggestTiming(timing.period, {run.coarseTiming, run.fineTiming});
    add(std::snprintf(line, sizeof line, "suggested: %s (gives %.4f pixels per line)\n",
                      timingFactorsText(suggestion.factors).c_str(), suggestion.period));
    return text;
}

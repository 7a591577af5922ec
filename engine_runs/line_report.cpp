#include "engine_runs/line_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "apt/apt_format.h"
#include "engine_runs/timing_suggestion.h"
#include "formats/formatted.h"
#include "formats/sample_formats.h"
#include "formats/signed_figure.h"
#include "lines/line_period.h"

using lines::kClearRepeat;
using lines::LineFailure;
using lines::LineReport;
using lines::PeriodSearch;

namespace engine_runs {
namespace {

const char* const kConversion = "sox --norm in.wav -c 1 -b 8 -e unsigned-integer -r 9600 pass.wav";

std::string factorsText(TimingFactors factors) {
    return factorText('C', factors.coarseTiming) + " " + factorText('F', factors.fineTiming);
}

long blockSamples(const DemodSettings& run, long vocBlock) {
    return run.fileKind == FileKind::Voc ? vocBlock : sample_formats::kFixedBlockSamples;
}

bool farFromNominal(double rate) {
    return std::abs(rate - apt::kSampleRate) > kFarFromRate * apt::kSampleRate;
}

// A factor acts only once its counter fills, after |factor| pixels (or visits): one longer
// than the stream that tulma will make does nothing within it.
std::string idleFactors(TimingFactors factors, double pixels) {
    std::string idle;
    auto note = [&](char letter, long factor) {
        if (factor == 0 || static_cast<double>(std::labs(factor)) <= pixels) return;
        idle += (idle.empty() ? "" : " and ") + factorText(letter, factor) +
                formatted(" first acts after %ld pixels", std::labs(factor));
    };
    note('C', factors.coarseTiming);
    note('F', factors.fineTiming);
    return idle;
}

std::string suggestionLine(const LineReport& report, TimingFactors used) {
    TimingSuggestion suggestion = suggestTiming(report.course.period, used);
    std::string line = formatted("suggested: %s (gives %.4f pixels per line",
                                 factorsText(suggestion.factors).c_str(), suggestion.period);
    double again = static_cast<double>(report.pixels) * pixelsPerPair(suggestion.factors) /
                   pixelsPerPair(used);
    std::string idle = idleFactors(suggestion.factors, again);
    if (!idle.empty()) {
        line += formatted(", but %s, and tulma makes %.0f of this recording: no effect within it",
                          idle.c_str(), again);
    }
    line += ")";
    if (2 * report.found < report.lines)
        line += ", unreliable: sync found on fewer than half of the lines";
    return line;
}

// Why the stream shows no lines: where it repeats, and what that says of the recording.
std::string cause(const LineReport& report, const DemodSettings& run, long vocBlock) {
    if (report.repeat && report.repeat->strength >= kClearRepeat) {
        double rate = recordingRate(report.repeat->period, run, vocBlock);
        if (farFromNominal(rate)) {
            return formatted("the stream repeats every %.1f pixels, as a recording of %.0f samples "
                             "a second would, not every "
                             "4800 as at 9600: the recording was probably not brought to 9600 "
                             "samples a second; convert it "
                             "(%s) and run tulma on that",
                             report.repeat->period, rate, kConversion);
        }
        return formatted("the stream repeats every %.1f pixels (%.2f samples a second), as an APT "
                         "recording does, but too "
                         "few of its lines show Sync A (%ld of %ld; at least 3 and a tenth of them "
                         "are needed): the signal is "
                         "probably too weak for the noise",
                         report.repeat->period, rate, report.found, report.lines);
    }
    return formatted(
        "the stream does not repeat itself as an APT picture does, twice a second: the recording "
        "holds no APT "
        "signal, or it was not at 9600 samples a second, which tulma's demodulator needs (%s)",
        kConversion);
}

} // namespace

double recordingRate(double period, const DemodSettings& run, long vocBlock, BlockEnds ends) {
    TimingFactors used{run.coarseTiming, run.fineTiming};
    const long block = blockSamples(run, vocBlock);
    double pairs = pairsPerSample(block, run.evenAdjust, run.oddAdjust);
    // Where nothing was lost, a pair of blocks holds just its samples, not those the
    // adjustments stand for as well.
    if (ends == BlockEnds::NoneLost)
        pairs *= (2.0 * static_cast<double>(block) + run.evenAdjust + run.oddAdjust) /
                 (2.0 * static_cast<double>(block));
    double samplesPerLine = period / pixelsPerPair(used) / pairs;
    return samplesPerLine * apt::kLinesPerSecond;
}

std::string runText(const DemodSettings& run) {
    return factorText('E', run.evenAdjust) + " " + factorText('O', run.oddAdjust) + " " +
           factorsText({run.coarseTiming, run.fineTiming});
}

std::vector<ReportLine> describeLines(const LineReport& report, const DemodSettings& run,
                                      long vocBlock, BlockEnds ends) {
    using Kind = ReportLineKind;
    const double period = report.course.period;
    std::vector<ReportLine> lines;
    lines.push_back({Kind::Period, formatted("line period: %.4f pixels (autocorrelation %.2f)",
                                             period, report.autocorrelation.value_or(0.0))});
    lines.push_back(
        {Kind::Skew, formatted("skew: %+.4f pixels per line", period - apt::kSamplesPerLine)});
    double share = report.lines > 0 ? 100.0 * static_cast<double>(report.found) /
                                          static_cast<double>(report.lines)
                                    : 0.0;
    lines.push_back({Kind::Sync, formatted("sync: found on %ld of %ld lines (%.1f %%)",
                                           report.found, report.lines, share)});
    TimingFactors used{run.coarseTiming, run.fineTiming};
    long block = blockSamples(run, vocBlock);
    lines.push_back(
        {Kind::Run, "tulma ran with: " + runText(run) + formatted(", %ld-sample blocks", block)});
    double rate = recordingRate(period, run, vocBlock, ends);
    lines.push_back({Kind::Recording,
                     formatted("recording: %.3f samples per line (%.2f samples per second), %s",
                               rate / apt::kLinesPerSecond, rate,
                               ends == BlockEnds::NoneLost
                                   ? "none lost at block ends"
                                   : "if /E and /O make up for the samples lost at block ends")});
    if (farFromNominal(rate)) {
        lines.push_back(
            {Kind::FarFromRate,
             formatted("warning: %.2f samples per second is far from 9600: the recording "
                       "was probably converted at the wrong rate; tulma's demodulator "
                       "needs 9600 (%s)",
                       rate, kConversion)});
    }
    lines.push_back({Kind::Suggestion, suggestionLine(report, used)});
    return lines;
}

std::string describeLineFailure(const LineReport& report, const std::string& input,
                                const DemodSettings& run, long vocBlock) {
    switch (report.failure) {
    case LineFailure::TooShort:
        return formatted("%s is too short to find its lines: %ld pixels, and --auto needs at least "
                         "two lines of %.0f or more",
                         input.c_str(), report.pixels,
                         std::floor(PeriodSearch{}.nominal * PeriodSearch{}.lowest));
    case LineFailure::NoPeriod:
        return "no line period found in " + input + ": " + cause(report, run, vocBlock);
    case LineFailure::NoSync:
        return "no sync found in " + input + ": " + cause(report, run, vocBlock);
    case LineFailure::None: break;
    }
    return {};
}

} // namespace engine_runs

#pragma once

#include <string>
#include <vector>

#include "frontend/demod_settings.h"
#include "lines/line_finder.h"

namespace engine_runs {

// What the lines of a run of tulma tell: the lines found and the /C and /F that would
// straighten them at the source, or why no lines were found and what to do. `run` is how tulma
// ran, `vocBlock` the samples of its .VOC sound blocks.

// "/E+0 /O+0 /C-480 /F+0": the factors of a run as tulma takes them.
std::string runText(const DemodSettings& run);

// What the block ends of the stream that tulma read lost: a sample each, lost by the recorder,
// that /E and /O make up for (a recording that tulma reads as it is), or nothing (tulma-decode's
// own conversion, whose /E+1 /O+1 repeat a sample where tulma leaves one out of each block).
enum class BlockEnds { RecorderLost, NoneLost };

// Samples a second of the recording that gives `period` pixels a line with tulma's run.
double recordingRate(double period, const DemodSettings& run, long vocBlock,
                     BlockEnds ends = BlockEnds::RecorderLost);

// What a line of the report tells; each tool shows the lines it needs.
enum class ReportLineKind {
    Period,      // "line period: 4789.9499 pixels (autocorrelation 4789.99)"
    Skew,        // "skew: -10.0501 pixels per line"
    Sync,        // "sync: found on 19 of 19 lines (100.0 %)"
    Run,         // "tulma ran with: /E+0 /O+0 /C-480 /F+0, 32768-sample blocks"
    Recording,   // "recording: 4800.096 samples per line (9600.19 samples per second), ..."
    FarFromRate, // "warning: ... far from 9600 ...": only where the rate is far from it
    Suggestion,  // "suggested: /C+0 /F+95683 (gives 4800.0000 pixels per line)"
};

struct ReportLine {
    ReportLineKind kind = ReportLineKind::Period;
    std::string text; // without its line end
};

// The report, one line each, in this order: period, skew, syncs found, the run, the
// recording's rate, the warning of a rate far from 9600 (where it is), the suggestion.
std::vector<ReportLine> describeLines(const lines::LineReport& report, const DemodSettings& run,
                                      long vocBlock, BlockEnds ends = BlockEnds::RecorderLost);

// The message for a report that failed, naming the stream `input`.
std::string describeLineFailure(const lines::LineReport& report, const std::string& input,
                                const DemodSettings& run, long vocBlock);

// A rate is taken as far from 9600 beyond this share of it: sound-card clocks stray by a few
// hundred parts per million and old cards' nearest rates (9615.38) by under 0.2 %.
inline constexpr double kFarFromRate = 0.01;

} // namespace engine_runs

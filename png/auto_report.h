#pragma once

#include <string>

#include "frontend/demod_settings.h"
#include "lines/line_finder.h"

// What tulma-png --auto tells the user, as text: the lines found and the /C and /F that would
// straighten them at the source, or why no lines were found and what to do. `run` is how tulma
// ran (--tulma), `vocBlock` the samples of its .VOC sound blocks (--block).

// "/E+0 /O+0 /C-480 /F+0": the factors of a run as tulma takes them.
std::string runText(const DemodSettings& run);

// Samples a second of the recording that gives `period` pixels a line with tulma's run, if /E
// and /O make up for the samples lost at block ends.
double recordingRate(double period, const DemodSettings& run, long vocBlock);

// The report, one line each: period, skew, syncs found, the run, the recording's rate, the
// suggestion; with a warning where that rate is far from 9600.
std::string describeLines(const lines::LineReport& report, const DemodSettings& run, long vocBlock);

// The message for a report that failed, naming the stream `input`.
std::string describeLineFailure(const lines::LineReport& report, const std::string& input,
                                const DemodSettings& run, long vocBlock);

// A rate is taken as far from 9600 beyond this share of it: sound-card clocks stray by a few
// hundred parts per million and old cards' nearest rates (9615.38) by under 0.2 %.
inline constexpr double kFarFromRate = 0.01;

#pragma once

#include <string>

#include "demod/timing_adjuster.h"
#include "frontend/demod_settings.h"

// What the lines of a stream tell of the run of tulma that made it and of the recording behind
// it: the lines of the report that tulma-png --auto and tulma-decode print alike.
struct LineTiming {
    double period = 0;          // pixels per line, fitted to the syncs
    double autocorrelation = 0; // the rough period the syncs were looked for at
    long lines = 0;             // whole lines in the stream
    long found = 0;             // of them, with their sync found
};

// Samples per line in the recording that tulma ran over with `run` (.VOC sound blocks of
// `vocBlockSamples` samples), if /E and /O make up for the samples lost at block ends.
double recordingSamplesPerLine(const LineTiming& timing, const DemodSettings& run, long vocBlockSamples);

// "/C-601 /F+0" and "/E+3 /O+2 /C-601 /F+0": factors as tulma takes them.
std::string timingFactorsText(TimingFactors factors);
std::string runFactorsText(const DemodSettings& run);

// The lines "line period:", "skew:", "sync:", "tulma ran with:", "recording:" and
// "suggested:", each ending in a line feed.
std::string timingReport(const LineTiming& timing, const DemodSettings& run, long vocBlockSamples);

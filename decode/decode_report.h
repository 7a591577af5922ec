#pragma once

#include <optional>
#include <string>
#include <vector>

#include "decode/byte_tally.h"
#include "decode/line_finding.h"
#include "decode/recording_input.h"
#include "frontend/demod_settings.h"

namespace decode {

// The texts of tulma-decode's report and of its errors, made from what a decode found.

// "input: FLAC (...), Signed 16 bit PCM, 48000 Hz, stereo mixed to mono, 900.00 s"
std::string inputLine(const InputFacts& facts, double seconds);

// "engine: tulma's block loop over ..." : what the engine read, as which kind, with which run.
std::string engineLine(const InputFacts& facts);

// The sample rate that the lines imply, against what the recording says, and the way to put
// a wrong one right; a rate told by the syncs of fewer than half of the lines may be chance.
std::string sampleRateLine(const InputFacts& facts, double impliedRate,
                           const lines::LineReport& report);

// The rate at which the recording was made, as its lines tell: lines of `period` pixels in the
// stream that the engine made with `run`, two lines a second.
double impliedSampleRate(const InputFacts& facts, double period, const DemodSettings& run);

// What the engine read and what it wrote, value by value.
struct StreamTallies {
    ByteTally samples; // the bytes the engine read
    ByteTally pixels;  // the pixels it gave the line finder
};

// Why no lines were found, and what to do: "no APT signal found in x.wav: ...". A recording at a
// rate that cannot carry the subcarrier, a flat one and a stream the engine saturated are told
// as such before what the line period shows.
std::string linesFailureMessage(const std::string& name, const lines::LineReport& report,
                                const InputFacts& facts, const DemodSettings& run, double seconds,
                                const StreamTallies& tallies = {});

// The lines of a run's report (period, skew, syncs, the run, the recording, the suggestion) as
// tulma-decode shows them: its own sample-rate line takes the place of the warning of a rate far
// from 9600, whose way out is a conversion that tulma-decode has made itself.
std::vector<std::string> lineReportLines(const lines::LineReport& report, const DemodSettings& run,
                                         const InputFacts& facts);

// A common rate within half a per cent of `rate`, or `rate` rounded to whole hertz.
double likelyRate(double rate);

} // namespace decode

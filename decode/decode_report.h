#pragma once

#include <optional>
#include <string>

#include "decode/line_finding.h"
#include "decode/recording_input.h"
#include "frontend/demod_settings.h"

// The texts of tulma-decode's report and of its errors, made from what a decode found.

// "input: FLAC (...), Signed 16 bit PCM, 48000 Hz, stereo mixed to mono, 900.00 s"
std::string inputLine(const InputFacts& facts, double seconds);

// "engine: tulma's block loop over ..." : what the engine read, as which kind, with which run.
std::string engineLine(const InputFacts& facts);

// The sample rate that the lines imply, against what the recording says, and the way to put
// a wrong one right; a rate told by the syncs of fewer than half of the lines may be chance.
std::string sampleRateLine(const InputFacts& facts, double impliedRate, const LineTiming& timing);

// The rate at which the recording was made, as its lines tell: `samplesPerLine` in the stream
// the engine read, two lines a second.
double impliedSampleRate(const InputFacts& facts, double samplesPerLine);

// Why no lines were found, and what to do: "no APT signal found in x.wav: ...".
std::string linesFailureMessage(const std::string& name, const FoundLines& lines, const InputFacts& facts,
                                const DemodSettings& run, double seconds);

// A common rate within half a per cent of `rate`, or `rate` rounded to whole hertz.
double likelyRate(double rate);

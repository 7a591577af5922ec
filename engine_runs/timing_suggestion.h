#pragma once

#include <cstdint>

#include "apt/apt_format.h"
#include "demod/timing_adjuster.h"

namespace engine_runs {

// Pixels per sample pair that tulma's walk gives in the long run with these timing factors:
// -n drops one visit in n, +n repeats a pixel after every n counted ones, 0 is off. The pair
// lost at every block end and the pairs the DMA adjustment adds or removes come before the
// walk, so they scale the number of pairs, not this rate.
double pixelsPerPair(TimingFactors factors);

// Sample pairs per sample of the recording that tulma makes from blocks of `blockSamples`
// samples with the DMA adjustments `even` and `odd`, when those make up for the samples that
// the recorder lost: each block gives one pair fewer than its adjusted length.
double pairsPerSample(long blockSamples, int even, int odd);

struct TimingSuggestion {
    TimingFactors factors;
    double period = 0; // pixels per line that tulma will give with them
};

// The factors that turn a stream of `measuredPeriod` pixels per line, made with `used`, into
// `target` pixels per line: the coarse factor does as much as a whole factor can (or one of
// its near neighbours, where that lets the fine one land nearer), the fine one the rest.
TimingSuggestion suggestTiming(double measuredPeriod, TimingFactors used,
                               double target = apt::kSamplesPerLine);

} // namespace engine_runs

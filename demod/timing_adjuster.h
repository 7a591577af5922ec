#pragma once

#include <cstdint>

// The two timing factors straighten the image. A negative factor -n drops one visit of a
// sample pair in every n; a positive factor +n makes a pair give its pixel a second time after
// every n counted pixels; 0 switches the adjuster off.
struct TimingFactors {
    int16_t coarseTiming = 0; // line timing
    int32_t fineTiming = 0;   // image skew
};

// The counters, carried from block to block for the whole run. Each moves only between 0 and
// its factor and is reset to 0 when its test fires.
struct TimingAdjuster {
    int16_t coarseCounter = 0;
    int32_t fineCounter = 0;
};

#pragma once

#include <cstdint>

// The two timing factors straighten the image. A negative factor -n drops one visit of a
// sample pair in every n; a positive factor +n makes a pair give its pixel a second time after
// every n counted pixels; 0 switches the adjuster off.
struct TimingFactors {
    int16_t coarseTiming = 0; // line timing
    int32_t fineTiming = 0;   // image skew
};

// The factor that keeps the walk on one pair for ever, if either does. A repeat factor of +1
// repeats every pixel it counts, so unless a drop factor stands beside it the walk never leaves
// its pair; with a drop factor beside it the walk moves on, one pair per drop.
enum class StuckFactor { None, Coarse, Fine };

constexpr StuckFactor stuckFactor(TimingFactors factors) {
    if (factors.coarseTiming == 1 && factors.fineTiming >= 0) return StuckFactor::Coarse;
    if (factors.fineTiming == 1 && factors.coarseTiming >= 0) return StuckFactor::Fine;
    return StuckFactor::None;
}

// The counters, carried from block to block for the whole run. Each moves only between 0 and
// its factor and is reset to 0 when its test fires.
struct TimingAdjuster {
    int16_t coarseCounter = 0;
    int32_t fineCounter = 0;
};

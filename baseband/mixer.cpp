/*
 * Shifts complex samples in frequency in place, with one sine and cosine for the step and one more
 * pair for each run of kExactEvery samples.
 */
#include "baseband/mixer.h"

#include <algorithm>
#include <cmath>

namespace baseband {

void mix(std::complex<float>* samples, std::size_t count, double phase, double step) {
    const auto turnRe = static_cast<float>(std::cos(step)),
               turnIm = static_cast<float>(std::sin(step));
    for (std::size_t start = 0; start < count; start += kExactEvery) {
        // Worked out in double from the index, so rounding in the rotation ends with its run.
        const double at = phase + step * static_cast<double>(start);
        float re = static_cast<float>(std::cos(at)), im = static_cast<float>(std::sin(at));
        const std::size_t end = std::min(count, start + kExactEvery);
        for (std::size_t n = start; n < end; ++n) {
            const float x = samples[n].real(), y = samples[n].imag();
            samples[n] = {x * re - y * im, x * im + y * re};
            const float nextRe = re * turnRe - im * turnIm;
            // This still needs the old re, hence nextRe.
            im = re * turnIm + im * turnRe;
            re = nextRe;
        }
    }
}

} // namespace baseband

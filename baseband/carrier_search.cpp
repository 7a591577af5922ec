/*
 * Averages windowed FFT power over a stretch of samples, then looks in that average for the band
 * that stands highest above the noise. Frames are summed as raw power and divided only in mean(),
 * so spectra filled separately can be merged first by the second add(). findCarrier() takes that
 * mean, estimates a noise floor from its quieter bins, slides a channel-wide band across the
 * permitted centres and refines the winner to a fraction of a bin. It returns nothing when there
 * are no frames, no positive noise floor, no room for the band or too little power in it.
 */
#include "baseband/carrier_search.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <liquid/liquid.h>

namespace baseband {

PowerSpectrum::PowerSpectrum(std::size_t size, double rate)
    : rate_(rate), window_(size), power_(size, 0.0), in_(size), out_(size) {
    for (std::size_t i = 0; i < size; ++i) {
        window_[i] =
            static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                    static_cast<double>(size)));
    }
    // The plan keeps the addresses of in_ and out_, so neither vector may be resized while it
    // lives.
    plan_ = fft_create_plan(static_cast<unsigned>(size), in_.data(), out_.data(),
                            LIQUID_FFT_FORWARD, 0);
}

PowerSpectrum::~PowerSpectrum() { fft_destroy_plan(static_cast<fftplan>(plan_)); }

void PowerSpectrum::add(std::span<const std::complex<float>> samples) {
    const std::size_t size = power_.size();
    for (std::size_t at = 0; at + size <= samples.size(); at += size) {
        for (std::size_t i = 0; i < size; ++i) in_[i] = samples[at + i] * window_[i];
        fft_execute(static_cast<fftplan>(plan_));
        // The FFT puts zero frequency first; the half turn moves it to the middle. With 1024
        // points, output 0 lands in bin 512 and output 512, the lowest frequency, in bin 0.
        for (std::size_t i = 0; i < size; ++i) power_[(i + size / 2) % size] += std::norm(out_[i]);
        ++frames_;
    }
}

void PowerSpectrum::add(const PowerSpectrum& other) {
    for (std::size_t i = 0; i < power_.size() && i < other.power_.size(); ++i)
        power_[i] += other.power_[i];
    frames_ += other.frames_;
}

void PowerSpectrum::clear() {
    std::fill(power_.begin(), power_.end(), 0.0);
    frames_ = 0;
}

double PowerSpectrum::frequencyOf(std::size_t bin) const {
    return (static_cast<double>(bin) - static_cast<double>(power_.size() / 2)) * binHz();
}

std::vector<double> PowerSpectrum::mean() const {
    std::vector<double> mean(power_);
    // With no frames the divisor is 1, giving zeros instead of 0/0.
    const double frames = std::max<double>(1, static_cast<double>(frames_));
    for (double& bin : mean) bin /= frames;
    return mean;
}

std::optional<CarrierSighting> findCarrier(const PowerSpectrum& spectrum,
                                           const CarrierSearch& search) {
    if (spectrum.frames() == 0) return std::nullopt;
    const std::vector<double> power = spectrum.mean();
    const std::size_t size = power.size();
    // The noise floor: the lower quarter of the bins holds noise alone whenever the carrier's
    // band is under half of the spectrum; the quartile of a mean of F periodograms lies about
    // 0.674 / sqrt(F) below their mean.
    std::vector<double> sorted(power);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(size / 4),
                     sorted.end());
    const double quartile = sorted[size / 4];
    // One frame would give a divisor of 0.326, so 0.5 bounds the correction; at 100 frames it is
    // about 0.933.
    const double noise =
        quartile / std::max(0.5, 1.0 - 0.674 / std::sqrt(static_cast<double>(spectrum.frames())));
    // An all-zero input leaves no floor to divide by further down; the negated test also refuses
    // NaN.
    if (!(noise > 0)) return std::nullopt;

    const double binHz = spectrum.binHz();
    const auto halfBins = static_cast<std::ptrdiff_t>(std::lround(search.halfWidth / binHz));
    const auto middle = static_cast<std::ptrdiff_t>(size / 2);
    // Centres stay half a band inside both ends so that the sliding sums never index outside the
    // spectrum. With 1024 bins of 128 Hz and a 21000 Hz half width, halfBins is 164 and centres
    // run at most from 164 to 859.
    const auto lowest = std::max<std::ptrdiff_t>(
        halfBins,
        middle + static_cast<std::ptrdiff_t>(std::floor((search.near - search.span) / binHz)));
    const auto highest = std::min<std::ptrdiff_t>(
        static_cast<std::ptrdiff_t>(size) - 1 - halfBins,
        middle + static_cast<std::ptrdiff_t>(std::ceil((search.near + search.span) / binHz)));
    if (lowest > highest) return std::nullopt;

    // The excess over the noise summed over a band about each centre, moved a bin at a time.
    std::vector<double> excess(size);
    for (std::size_t i = 0; i < size; ++i) excess[i] = power[i] - noise;
    double sum = 0;
    for (std::ptrdiff_t i = lowest - halfBins; i <= lowest + halfBins; ++i)
        sum += excess[static_cast<std::size_t>(i)];
    double best = sum;
    std::ptrdiff_t bestCentre = lowest;
    for (std::ptrdiff_t centre = lowest + 1; centre <= highest; ++centre) {
        sum += excess[static_cast<std::size_t>(centre + halfBins)] -
               excess[static_cast<std::size_t>(centre - halfBins - 1)];
        if (sum > best) {
            best = sum;
            bestCentre = centre;
        }
    }
    const double bandNoise = noise * static_cast<double>(2 * halfBins + 1);
    const double bandSnr = best / bandNoise;
    // The excess can sum to zero or less, so the sign is tested before the logarithm.
    if (!(bandSnr > 0) || 10 * std::log10(bandSnr) < search.leastBandSnrDb) return std::nullopt;

    // The centre of the power in the band, found twice: the second time about the first.
    double centre = static_cast<double>(bestCentre);
    for (int pass = 0; pass < 2; ++pass) {
        const auto from = std::max<std::ptrdiff_t>(0, std::lround(centre) - halfBins);
        const auto to = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(size) - 1,
                                                 std::lround(centre) + halfBins);
        double weight = 0, moment = 0;
        for (std::ptrdiff_t i = from; i <= to; ++i) {
            // Bins below the floor count as zero: negative weights could push the centroid out of
            // the band.
            const double share = std::max(0.0, excess[static_cast<std::size_t>(i)]);
            weight += share;
            moment += share * static_cast<double>(i);
        }
        if (weight > 0) centre = moment / weight;
    }
    CarrierSighting sighting;
    sighting.frequency = (centre - static_cast<double>(middle)) * binHz;
    sighting.bandSnrDb = 10 * std::log10(bandSnr);
    // The periodograms sum the window's energy: the noise of one bin is spread over its width.
    sighting.cn0DbHz = 10 * std::log10(best / (noise / binHz));
    return sighting;
}

} // namespace baseband

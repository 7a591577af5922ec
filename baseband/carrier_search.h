#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace baseband {

// The power spectrum of a stretch of baseband: the mean of Hann-windowed periodograms of
// `size` points, the zero frequency in the middle.
class PowerSpectrum {
public:
    PowerSpectrum(std::size_t size, double rate);
    ~PowerSpectrum();
    PowerSpectrum(const PowerSpectrum&) = delete;
    PowerSpectrum& operator=(const PowerSpectrum&) = delete;

    // Adds every whole frame of `samples` (what is left over is not used).
    void add(std::span<const std::complex<float>> samples);
    // Adds the frames of another spectrum of the same size (taken by another thread).
    void add(const PowerSpectrum& other);
    void clear();

    std::size_t size() const { return power_.size(); }
    double binHz() const { return rate_ / static_cast<double>(power_.size()); }
    std::size_t frames() const { return frames_; }
    // Bin `k` is the frequency (k - size/2) * binHz().
    double frequencyOf(std::size_t bin) const;
    // The mean power of each bin.
    std::vector<double> mean() const;

private:
    double rate_;
    std::vector<float> window_;
    std::vector<double> power_;
    std::vector<std::complex<float>> in_, out_;
    void* plan_ = nullptr;
    std::size_t frames_ = 0;
};

// Where an FM carrier's power lies in a spectrum: the band of the channel's width with the most
// power above the noise floor, within a span about the frequency looked near.
struct CarrierSighting {
    double frequency = 0; // the power's centre, Hz from the centre of the recording
    double bandSnrDb = 0; // its power over the noise in the channel's band
    double cn0DbHz = 0;   // its power over the noise in one hertz
};

struct CarrierSearch {
    double near = 0;          // Hz: where to look
    double span = 50000;      // Hz either way of `near`
    double halfWidth = 21000; // Hz: half of the channel that holds the carrier's power
    // A band of the noise alone holds this much over the noise floor at most (far less in
    // practice): above it, a carrier is there.
    double leastBandSnrDb = 0;
};

std::optional<CarrierSighting> findCarrier(const PowerSpectrum& spectrum,
                                           const CarrierSearch& search);

} // namespace baseband

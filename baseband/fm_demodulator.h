#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "baseband/baseband_error.h"
#include "baseband/sample_format.h"
#include "result/result.h"

namespace baseband {

// How the carrier is followed as its Doppler shift moves it.
enum class CarrierTracker {
    Spectrum,      // each half second, the centre of its power in the spectrum
    FrequencyLoop, // a frequency-locked loop: the mean of the demodulated signal steers the mixer
};

struct DemodulatorSettings {
    double inputRate = 0;         // pairs a second
    std::optional<double> offset; // Hz: where the carrier is (--iq-offset); it is then looked
                                  // for only close by
    double searchSpan = 50000;    // Hz either way of the centre, without an offset
    // Hz from the centre where, without an offset, the span searched lies: the satellite's
    // downlink where the centre frequency is known (downlinkOffset()).
    double searchCentre = 0;
    double deviation = 17000;        // Hz of the carrier's swing at full modulation
    double channelHalfWidth = 21000; // Hz: the deviation, the subcarrier's sidebands and some
    CarrierTracker tracker = CarrierTracker::Spectrum;
    unsigned threads = 1;
};

// What was seen of the carrier.
struct CarrierReport {
    bool found = false;
    double firstFrequency = 0;      // Hz from the centre, where it was first found
    double firstSeconds = 0;        // and when
    double lowest = 0, highest = 0; // Hz: where it was over the recording
    double strongestCn0 = 0;        // dB-Hz
    double medianCn0 = 0;           // dB-Hz, over the half seconds it was seen in
    std::size_t windows = 0;        // half seconds demodulated since it was first found
    std::size_t seen = 0;           // of them, those it was seen in
};

// A baseband recording's FM carrier, demodulated: the band about the carrier cut out with
// liquid-dsp's filters and mixer, the carrier found in its spectrum and followed, and its
// frequency swing given as audio (1 at the full deviation) at audioRate(). Streaming: memory
// stays at a few blocks whatever the length. The filtering is shared among the threads.
class FmDemodulator {
public:
    static constexpr std::size_t kPairsAtOnce = std::size_t{1} << 19;

    static tulma::Result<std::unique_ptr<FmDemodulator>, BasebandError>
    create(const DemodulatorSettings& settings);
    ~FmDemodulator();
    FmDemodulator(const FmDemodulator&) = delete;
    FmDemodulator& operator=(const FmDemodulator&) = delete;

    double audioRate() const;
    // The rate after the first decimation, where the carrier is looked for.
    double searchRate() const;

    // Takes `pairs` pairs (at most kPairsAtOnce) and appends the audio they complete.
    void process(SampleFormat format, const uint8_t* bytes, std::size_t pairs,
                 std::vector<float>& audio);
    // At the end of the recording: the audio of what is still held.
    void finish(std::vector<float>& audio);

    const CarrierReport& carrier() const;

    struct State;

private:
    explicit FmDemodulator(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// "no FM carrier found within ±50 kHz of the centre", for a demodulation that found none.
std::string noCarrierMessage(const DemodulatorSettings& settings);

} // namespace baseband

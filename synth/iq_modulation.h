#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "outputs/output_file.h"
#include "synth/modulator.h"

namespace synth {

// How the radio that saved a baseband recording stores its I/Q pairs.
enum class IqSamples { U8, S16, F32 };

// The satellite's FM carrier as a radio tuned near it records it: the subcarrier swings the
// carrier's frequency by up to `deviation`, the carrier sits `offset` from the centre and moves
// along the Doppler curve, and white noise at `cn0DbHz` is added (the carrier's power is 1).
struct IqModulation {
    IqSamples samples = IqSamples::U8;
    bool wav = false;         // a two-channel WAV; otherwise the bare pairs
    double rate = 250000;     // pairs a second
    double deviation = 17000; // Hz
    double offset = 0;        // Hz
    double doppler = 0;       // Hz: the shift at the start; the curve ends at minus it
    std::optional<double> cn0DbHz;
    uint64_t seed = 1;
};

// The Doppler shift `seconds` into a pass of `duration` seconds whose highest point is in the
// middle: the S-curve of a satellite passing overhead, `doppler` at the start, 0 in the middle,
// -`doppler` at the end, steepest in the middle.
double dopplerAt(double doppler, double seconds, double duration);

// Writes the recording of the whole picture that `modulator` sends (its rate is the pairs'),
// a piece at a time; gives the count of pairs written.
tulma::Result<long, outputs::OutputError> writeIqRecording(outputs::OutputFile& output,
                                                           const Modulator& modulator,
                                                           const IqModulation& modulation);

// "unsigned 8-bit", for the report.
std::string iqSamplesWords(IqSamples samples);

} // namespace synth

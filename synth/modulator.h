#pragma once

#include <cstdint>

#include "images/grey_picture.h"
#include "synth/noise_source.h"

namespace synth {

// Turns the words of the true picture into samples: each word, held for its 1/4160 s, sets the
// amplitude of the 2400 Hz subcarrier; samples are taken by a recorder whose clock may be off.
struct Modulator {
    const images::GreyPicture* truth = nullptr;
    double samplesPerSecond =
        9600.0;              // the true rate at the start: the nominal one with the clock error
    double rateGrowth = 0.0; // the share of that rate the clock gains every second
    double phaseRadians = 0.0;
    double peak = 127.0;      // sample swing of a white word
    double noiseSpread = 0.0; // standard deviation of the added noise, in sample units
    bool zeroCentred = false;
    NoiseSource noise;
};

struct ModulatorSettings {
    double sampleRate = 9600.0;
    double clockPpm = 0.0;
    double phaseDegrees = 0.0;
    bool zeroCentred = false;
    bool noisy = false;
    double snrDb = 0.0;
    uint64_t seed = 1;
    double clockPpmDrift = 0.0; // the clock error moves from clockPpm by this much over the picture
};

// The signal power counts the subcarrier as the picture modulates it; with noise the swing is
// lowered so that the noise seldom clips.
Modulator makeModulator(const images::GreyPicture& truth, const ModulatorSettings& settings);

// When the recorder takes its sample number `n`, in seconds from the start of the first line.
double secondsAt(const Modulator& modulator, long n);

// How many samples the recorder takes while the whole picture is sent.
long signalSampleCount(const Modulator& modulator);

// The recorder's sample number `n`, counted from the start of the first line.
uint8_t sampleAt(Modulator& modulator, long n);

// The subcarrier as the picture modulates it, `seconds` from the start of the first line:
// within -1..1, no noise.
double subcarrierAt(const Modulator& modulator, double seconds);

} // namespace synth

#include "synth/modulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "apt/apt_format.h"

using images::GreyPicture;

namespace synth {

namespace {

double meanSquaredAmplitude(const GreyPicture& truth) {
    double sum = 0;
    for (uint8_t word : truth.pixels) sum += std::pow(apt::wordAmplitude(word), 2);
    return truth.pixels.empty() ? 1.0 : sum / static_cast<double>(truth.pixels.size());
}

} // namespace

Modulator makeModulator(const GreyPicture& truth, const ModulatorSettings& settings) {
    Modulator modulator;
    modulator.truth = &truth;
    modulator.samplesPerSecond = settings.sampleRate * (1.0 + settings.clockPpm * 1e-6);
    // A clock error that moves linearly over the picture's duration, as a sound card's does
    // while it warms up.
    double duration = truth.height / apt::kLinesPerSecond;
    if (duration > 0)
        modulator.rateGrowth =
            settings.clockPpmDrift * 1e-6 / duration / (1.0 + settings.clockPpm * 1e-6);
    modulator.phaseRadians = settings.phaseDegrees * std::numbers::pi / 180.0;
    modulator.zeroCentred = settings.zeroCentred;
    modulator.noise = makeNoiseSource(settings.seed);
    if (settings.noisy) {
        // Noise spread relative to the swing: sqrt(signal power / SNR), the signal power of a
        // subcarrier of swing 1 being half its mean squared amplitude.
        double relative =
            std::sqrt(meanSquaredAmplitude(truth) / 2.0 / std::pow(10.0, settings.snrDb / 10.0));
        modulator.peak = 127.0 / (1.0 + 3.0 * relative);
        modulator.noiseSpread = modulator.peak * relative;
    }
    return modulator;
}

// With the rate R (1 + g t) the recorder has taken R (t + g t^2 / 2) samples by time t.
double secondsAt(const Modulator& modulator, long n) {
    double plain = static_cast<double>(n) / modulator.samplesPerSecond;
    return 2.0 * plain / (1.0 + std::sqrt(1.0 + 2.0 * modulator.rateGrowth * plain));
}

long signalSampleCount(const Modulator& modulator) {
    double seconds = modulator.truth->height / apt::kLinesPerSecond;
    double samples =
        modulator.samplesPerSecond * seconds * (1.0 + 0.5 * modulator.rateGrowth * seconds);
    return static_cast<long>(std::ceil(samples - 1e-9));
}

uint8_t sampleAt(Modulator& modulator, long n) {
    double value = 128.0 + modulator.peak * subcarrierAt(modulator, secondsAt(modulator, n));
    if (modulator.noiseSpread > 0) value += modulator.noiseSpread * nextGaussian(modulator.noise);
    auto sample = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
    return modulator.zeroCentred ? static_cast<uint8_t>(sample ^ 0x80) : sample;
}

double subcarrierAt(const Modulator& modulator, double seconds) {
    long word = static_cast<long>(std::floor(seconds * apt::kWordsPerSecond + 1e-9));
    long line = std::min<long>(word / apt::kWordsPerLine, modulator.truth->height - 1);
    int column =
        static_cast<int>(std::min<long>(word - line * apt::kWordsPerLine, apt::kWordsPerLine - 1));
    double amplitude = apt::wordAmplitude(modulator.truth->at(column, static_cast<int>(line)));
    double carrier =
        std::sin(2.0 * std::numbers::pi * apt::kSubcarrierHz * seconds + modulator.phaseRadians);
    return amplitude * carrier;
}

} // namespace synth

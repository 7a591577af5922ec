#include "synth/iq_modulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "synth/noise_source.h"

namespace synth {

namespace {

// How sharp the S-curve's middle is: the shift changes fastest over this share of the pass.
constexpr double kCurveBend = 0.25;
// At 2, 4 or 8 bytes a pair, a piece is 128, 256 or 512 KiB, which bounds the memory whatever the
// length.
constexpr long kPairsAPiece = 1 << 16;

// Shifting, unlike copying memory, gives the same bytes on any host: 0x0102 with a count of 2
// becomes 02 01.
void putLittleEndian(std::vector<uint8_t>& bytes, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Both sizes follow from the pair count, so the header can go out before the pairs and is never
// patched.
std::vector<uint8_t> wavHeader(const IqModulation& modulation, long pairs) {
    const int bits = modulation.samples == IqSamples::U8    ? 8
                     : modulation.samples == IqSamples::S16 ? 16
                                                            : 32;
    const uint32_t blockAlign = 2 * bits / 8;
    const uint32_t dataBytes = static_cast<uint32_t>(pairs) * blockAlign;
    std::vector<uint8_t> header;
    auto text = [&](const char* four) { header.insert(header.end(), four, four + 4); };
    text("RIFF");
    // RIFF counts what follows its first 8 bytes: the other 36 of this 44-byte header, then the
    // data.
    putLittleEndian(header, 36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    putLittleEndian(header, 16, 4);
    // Format 3 is IEEE float, 1 is integer PCM.
    putLittleEndian(header, modulation.samples == IqSamples::F32 ? 3 : 1, 2);
    putLittleEndian(header, 2, 2);
    const auto rate = static_cast<uint32_t>(std::lround(modulation.rate));
    putLittleEndian(header, rate, 4);
    putLittleEndian(header, rate * blockAlign, 4);
    putLittleEndian(header, blockAlign, 2);
    putLittleEndian(header, static_cast<uint32_t>(bits), 2);
    text("data");
    putLittleEndian(header, dataBytes, 4);
    return header;
}

} // namespace

double dopplerAt(double doppler, double seconds, double duration) {
    // Also catches a duration that is not a number.
    if (!(duration > 0)) return doppler;
    const double u = 2 * seconds / duration - 1; // -1 at the start, 1 at the end
    // The last root makes the ends come out at exactly plus and minus `doppler`. With 3000 Hz, a
    // quarter of the way in, u is -0.5 and the shift is still about 2766 Hz.
    return -doppler * u / std::sqrt(u * u + kCurveBend * kCurveBend) *
           std::sqrt(1 + kCurveBend * kCurveBend);
}

std::string iqSamplesWords(IqSamples samples) {
    switch (samples) {
    case IqSamples::U8: return "unsigned 8-bit";
    case IqSamples::S16: return "signed 16-bit";
    case IqSamples::F32: return "32-bit float";
    }
    return "";
}

tulma::Result<long, outputs::OutputError> writeIqRecording(outputs::OutputFile& output,
                                                           const Modulator& modulator,
                                                           const IqModulation& modulation) {
    const long pairs = signalSampleCount(modulator);
    const double duration = static_cast<double>(pairs) / modulation.rate;
    // Noise of N0 = 1 / (C/N0) per hertz over the whole band, half in I and half in Q.
    const double noisePower =
        modulation.cn0DbHz ? modulation.rate * std::pow(10.0, -*modulation.cn0DbHz / 10) : 0.0;
    const double spread = std::sqrt(noisePower / 2);
    // The carrier and the noise together at about a third of full scale, so that little clips.
    const double scale = 0.3 / std::sqrt(1 + noisePower);
    NoiseSource noise = makeNoiseSource(modulation.seed);
    if (modulation.wav) {
        if (auto written = output.write(wavHeader(modulation, pairs)); !written) {
            return tulma::fail(written.error());
        }
    }

    const std::size_t pairSize = modulation.samples == IqSamples::U8    ? 2
                                 : modulation.samples == IqSamples::S16 ? 4
                                                                        : 8;
    std::vector<uint8_t> piece;
    piece.reserve(static_cast<std::size_t>(kPairsAPiece) * pairSize);
    double phase = 0;
    for (long n = 0; n < pairs; ++n) {
        const double seconds = secondsAt(modulator, n);
        const double frequency = modulation.offset +
                                 dopplerAt(modulation.doppler, seconds, duration) +
                                 modulation.deviation * subcarrierAt(modulator, seconds);
        double i = std::cos(phase), q = std::sin(phase);
        // Summing keeps the phase continuous while the frequency changes; wrapping it to -pi..pi
        // keeps it precise in long recordings. 17000 Hz at 250000 pairs a second advances it by
        // about 0.427.
        phase = std::remainder(phase + 2 * std::numbers::pi * frequency / modulation.rate,
                               2 * std::numbers::pi);
        if (spread > 0) {
            i += spread * nextGaussian(noise);
            q += spread * nextGaussian(noise);
        }
        i *= scale;
        q *= scale;
        switch (modulation.samples) {
        case IqSamples::U8:
            for (double value : {i, q}) {
                // Silence lies at 127.5, between two codes; 0.3 gives 165.75, stored as 166.
                piece.push_back(static_cast<uint8_t>(
                    std::lround(std::clamp(127.5 + 127.5 * value, 0.0, 255.0))));
            }
            break;
        case IqSamples::S16:
            for (double value : {i, q}) {
                const auto figure = static_cast<int16_t>(
                    std::lround(std::clamp(32767.0 * value, -32768.0, 32767.0)));
                putLittleEndian(piece, static_cast<uint16_t>(figure), 2);
            }
            break;
        case IqSamples::F32:
            for (double value : {i, q}) {
                // Floats are not clamped, so noise peaks beyond 1 survive.
                const auto figure = static_cast<float>(value);
                uint32_t bits;
                std::memcpy(&bits, &figure, sizeof bits);
                putLittleEndian(piece, bits, 4);
            }
            break;
        }
        if (piece.size() >= static_cast<std::size_t>(kPairsAPiece) * pairSize) {
            if (auto written = output.write(piece); !written) return tulma::fail(written.error());
            piece.clear();
        }
    }
    // The remainder, shorter than a full piece and possibly empty.
    if (auto written = output.write(piece); !written) return tulma::fail(written.error());
    return pairs;
}

} // namespace synth

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>
#include <zlib.h>

#include <liquid/liquid.h>

#include "baseband/downlink.h"
#include "baseband/fir_kernel.h"
#include "baseband/fm_demodulator.h"
#include "baseband/mixer.h"
#include "baseband/recording_layout.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace baseband;

void put(std::vector<uint8_t>& bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TEST(BasebandNames, EachProgramsNameGivesWhatItHolds) {
    // 2024-01-01 00:00:00 UTC is 1704067200 s after 1970.
    constexpr int64_t kNewYear2024 = 1704067200000;
    const struct {
        const char* name;
        const char* program; // "" for a name of no program
        std::optional<double> rate, centre;
        std::optional<int64_t> start;
        std::optional<SampleFormat> format;
    } cases[] = {
        {"SDRSharp_20240101_101500Z_137100000Hz_IQ.wav", "SDR#", std::nullopt, 137100000.0,
         kNewYear2024 + 36900000, std::nullopt},
        {"dir/gqrx_20240229_235959_137912500_1024000_fc.raw", "GQRX", 1024000.0, 137912500.0,
         kNewYear2024 + (59LL * 86400 + 86399) * 1000, SampleFormat::F32},
        {"2024-01-01_00-00-01_NOAA19_2400000SPS_137100000Hz.cs16", "SatDump", 2400000.0,
         137100000.0, kNewYear2024 + 1000, SampleFormat::S16},
        {"pass_250000SPS_137620000Hz.cu8", "SatDump", 250000.0, 137620000.0, std::nullopt,
         SampleFormat::U8},
        {"pass_250000SPS_137620000Hz.cs8", "SatDump", 250000.0, 137620000.0, std::nullopt,
         SampleFormat::S8},
        {"pass.wav", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"SDRSharp_20240101_101500Z_137100000Hz_AF.wav", "", std::nullopt, std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<NameFacts> facts = factsOfName(c.name);
        if (std::string(c.program).empty()) {
            EXPECT_FALSE(facts.has_value());
            continue;
        }
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->program, c.program);
        EXPECT_EQ(facts->rate, c.rate);
        EXPECT_EQ(facts->centreFrequency, c.centre);
        EXPECT_EQ(facts->startMilliseconds, c.start);
        EXPECT_EQ(facts->format, c.format);
    }
}

TEST(BasebandDownlinks, TheSatellitesCarrierIsLookedForWhereTheRadioLeftIt) {
    const struct {
        double centre, rate;
        std::optional<double> offset;
    } cases[] = {
        {137100000, 250000, std::nullopt}, // NOAA 19 at the centre
        {137140000, 250000, std::nullopt}, // 40 kHz off: within the span about the centre
        {137300000, 1024000, -200000},     // NOAA 19 the nearer of two in the band
        {137700000, 2048000, -80000},      // NOAA 15 at 137.62 MHz
        {137500000, 250000, std::nullopt}, // none in the band
        {137850000, 200000, 62500},        // NOAA 18, 21 kHz and the Doppler shift inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centre);
        EXPECT_EQ(downlinkOffset(c.centre, c.rate, 50000, 21000), c.offset);
    }
}

TEST(BasebandFormats, PairsAreScaledToFullScaleOne) {
    const uint8_t u8[] = {0, 255, 128, 127};
    const uint8_t s8[] = {0x80, 0x7f, 0, 0};
    const uint8_t s16[] = {0x00, 0x80, 0xff, 0x7f};
    uint8_t f32[8];
    const float halves[] = {0.5f, -0.25f};
    std::memcpy(f32, halves, sizeof f32);
    const struct {
        SampleFormat format;
        const uint8_t* bytes;
        std::size_t pairs;
        std::vector<std::complex<float>> expected;
    } cases[] = {
        {SampleFormat::U8, u8, 2, {{-1.0f, 1.0f}, {0.5f / 127.5f, -0.5f / 127.5f}}},
        {SampleFormat::S8, s8, 2, {{-1.0f, 127.0f / 128}, {0, 0}}},
        {SampleFormat::S16, s16, 1, {{-1.0f, 32767.0f / 32768}}},
        {SampleFormat::F32, f32, 1, {{0.5f, -0.25f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(formatName(c.format)));
        std::vector<std::complex<float>> got(c.pairs);
        decodePairs(c.format, c.bytes, c.pairs, got.data());
        for (std::size_t i = 0; i < c.pairs; ++i) {
            EXPECT_NEAR(got[i].real(), c.expected[i].real(), 1e-6);
            EXPECT_NEAR(got[i].imag(), c.expected[i].imag(), 1e-6);
        }
    }
}

std::vector<uint8_t> sdriqHeader(uint32_t rate, uint64_t centre, uint64_t startMs, uint32_t bits) {
    std::vector<uint8_t> header;
    put(header, rate, 4);
    put(header, centre, 8);
    put(header, startMs, 8);
    put(header, bits, 4);
    put(header, 0, 4);
    put(header, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), header.data(), 28)), 4);
    return header;
}

TEST(BasebandLayouts, HeadersAndNamesAreReadAndTheirFaultsTold) {
    TempFolder folder;
    std::vector<uint8_t> sdriq = sdriqHeader(250000, 137100000, 1704067200123, 16);
    sdriq.resize(sdriq.size() + 4 * 1000, 0x10);
    folder.write("pass.sdriq", sdriq);
    std::vector<uint8_t> damaged = sdriq;
    damaged[3] ^= 1;
    folder.write("damaged.sdriq", damaged);
    folder.write("named_300000SPS_137100000Hz.sdriq", sdriq);
    std::vector<uint8_t> odd(2 * 1000 + 1, 0x80);
    folder.write("odd.raw", odd);
    // 16-bit pairs of a quiet signal: every high byte 0x00 or 0xff.
    std::vector<uint8_t> sixteen;
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i)
        put(sixteen, static_cast<uint16_t>(static_cast<int16_t>(random() % 600) - 300), 2);
    folder.write("sixteen.raw", sixteen);

    auto layout = recogniseIqRecording((folder.path() / "pass.sdriq").string(), {});
    ASSERT_TRUE(layout.has_value()) << layout.error().message;
    ASSERT_TRUE(layout->has_value());
    EXPECT_EQ((*layout)->format, SampleFormat::S16);
    EXPECT_EQ((*layout)->rate, 250000);
    EXPECT_EQ((*layout)->pairs, 1000);
    EXPECT_EQ((*layout)->dataOffset, 32);
    EXPECT_EQ((*layout)->centreFrequency, 137100000.0);
    EXPECT_EQ((*layout)->startMilliseconds, 1704067200123);

    const struct {
        const char* name;
        IqRequest request;
        BasebandErrorKind kind;
        const char* words;
    } faults[] = {
        {"damaged.sdriq", {}, BasebandErrorKind::Malformed, "CRC-32 does not match"},
        {"named_300000SPS_137100000Hz.sdriq",
         {},
         BasebandErrorKind::RateDisagreement,
         "its name says 300000 samples a second and its header 250000"},
        {"odd.raw",
         {SampleFormat::U8, 250000.0},
         BasebandErrorKind::PartialPair,
         "2001 bytes of samples are no whole number of unsigned 8-bit I/Q pairs"},
        {"odd.raw", {SampleFormat::U8, std::nullopt}, BasebandErrorKind::UnknownRate, "--iq-rate"},
        {"sixteen.raw",
         {SampleFormat::U8, 250000.0},
         BasebandErrorKind::WrongFormat,
         "give --iq s16"},
        {"pass.sdriq",
         {SampleFormat::U8, std::nullopt},
         BasebandErrorKind::WrongFormat,
         "says signed 16-bit I/Q pairs, not the unsigned 8-bit of --iq"},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        auto refused = recogniseIqRecording((folder.path() / f.name).string(), f.request);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().kind, f.kind);
        EXPECT_NE(refused.error().message.find(f.words), std::string::npos)
            << refused.error().message;
    }
    // The same 16-bit bytes, given as what they are, are taken.
    auto right = recogniseIqRecording((folder.path() / "sixteen.raw").string(),
                                      {SampleFormat::S16, 250000.0});
    ASSERT_TRUE(right.has_value()) << right.error().message;
    EXPECT_EQ((*right)->pairs, 10000);
    // Neither an audio recording's name nor a file of no radio is taken for I/Q.
    auto audio = recogniseIqRecording((folder.path() / "odd.raw").string(), {});
    ASSERT_TRUE(audio.has_value());
    EXPECT_FALSE(audio->has_value());
}

TEST(BasebandFilter, TheKernelSumsAsLiquidsPlainDotProduct) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    for (std::size_t length : {1, 2, 3, 4, 5, 11, 13, 15, 16, 61}) {
        SCOPED_TRACE(length);
        std::vector<float> taps(length);
        for (float& tap : taps) tap = spread(random);
        std::vector<std::complex<float>> samples(length + 7);
        for (auto& sample : samples) sample = {spread(random), spread(random)};
        FirKernel kernel(taps);
        dotprod_crcf plain = dotprod_crcf_create(taps.data(), static_cast<unsigned>(length));
        for (std::size_t at = 0; at < 8; ++at) {
            std::complex<float> expected;
            dotprod_crcf_execute(plain, samples.data() + at, &expected);
            const std::complex<float> got = kernel.apply(samples.data() + at);
            EXPECT_NEAR(got.real(), expected.real(), 1e-5);
            EXPECT_NEAR(got.imag(), expected.imag(), 1e-5);
        }
        dotprod_crcf_destroy(plain);
    }
}

TEST(BasebandMixer, EachSampleIsTurnedByItsOwnPhase) {
    const struct {
        std::size_t count;
        double phase, step;
    } cases[] = {
        {1, 0.3, 0.1}, {3, -2.0, 3.0}, {kExactEvery + 5, 1.0, -0.7}, {5 * kExactEvery, 0, 0.00123}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::complex<float>> samples(c.count);
        for (std::size_t n = 0; n < c.count; ++n)
            samples[n] = {1.0f + 0.001f * static_cast<float>(n % 7), -0.5f};
        std::vector<std::complex<float>> mixed(samples);
        mix(mixed.data(), c.count, c.phase, c.step);
        for (std::size_t n = 0; n < c.count; ++n) {
            const double at = c.phase + c.step * static_cast<double>(n);
            const std::complex<double> expected =
                std::complex<double>(samples[n]) * std::complex<double>(std::cos(at), std::sin(at));
            ASSERT_NEAR(mixed[n].real(), expected.real(), 2e-4) << n;
            ASSERT_NEAR(mixed[n].imag(), expected.imag(), 2e-4) << n;
        }
    }
}

// A carrier at `carrier` Hz swung by `swing` (a share of the deviation) at `tone` Hz, as
// float pairs at `rate`, with complex white noise at `cn0` dB-Hz.
std::vector<uint8_t> fmPairs(double rate, double seconds, double carrier, double swing, double tone,
                             std::optional<double> cn0) {
    std::vector<uint8_t> bytes;
    const auto count = static_cast<long>(rate * seconds);
    std::mt19937 random(7);
    const double spread = cn0 ? std::sqrt(rate * std::pow(10.0, -*cn0 / 10) / 2) : 0.0;
    std::normal_distribution<double> gauss(0.0, spread > 0 ? spread : 1.0);
    for (long n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / rate;
        // The phase of a frequency carrier + 17000 * swing * sin(2 pi tone t), integrated.
        const double phase = 2 * std::numbers::pi * carrier * t +
                             17000 * swing / tone * (1 - std::cos(2 * std::numbers::pi * tone * t));
        float pair[2] = {static_cast<float>(std::cos(phase) + (spread > 0 ? gauss(random) : 0.0)),
                         static_cast<float>(std::sin(phase) + (spread > 0 ? gauss(random) : 0.0))};
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(pair),
                     reinterpret_cast<uint8_t*>(pair) + 8);
    }
    return bytes;
}

struct Demodulated {
    std::vector<float> audio;
    CarrierReport carrier;
    double rate = 0;
};

Demodulated demodulate(const std::vector<uint8_t>& bytes, double rate, unsigned threads,
                       std::optional<double> offset = std::nullopt) {
    DemodulatorSettings settings;
    settings.inputRate = rate;
    settings.threads = threads;
    settings.offset = offset;
    auto made = FmDemodulator::create(settings);
    EXPECT_TRUE(made.has_value());
    Demodulated out;
    if (!made) return out;
    FmDemodulator& demodulator = **made;
    const std::size_t pairs = bytes.size() / 8;
    // In uneven pieces, as reads give them.
    for (std::size_t at = 0; at < pairs;) {
        const std::size_t piece = std::min<std::size_t>(pairs - at, 12345 + at % 7777);
        demodulator.process(SampleFormat::F32, bytes.data() + at * 8, piece, out.audio);
        at += piece;
    }
    demodulator.finish(out.audio);
    out.carrier = demodulator.carrier();
    out.rate = demodulator.audioRate();
    return out;
}

// The amplitude of `tone` in the audio, by correlation with its sine and cosine.
double toneAmplitude(const std::vector<float>& audio, double rate, double tone, std::size_t from) {
    double c = 0, s = 0;
    for (std::size_t n = from; n < audio.size(); ++n) {
        const double phase = 2 * std::numbers::pi * tone * static_cast<double>(n) / rate;
        c += audio[n] * std::cos(phase);
        s += audio[n] * std::sin(phase);
    }
    const double count = static_cast<double>(audio.size() - from);
    return 2 * std::hypot(c, s) / count;
}

TEST(BasebandDemodulation, ATonesSwingComesOutAtItsShareOfTheDeviation) {
    const struct {
        double rate, carrier, swing, tone;
        unsigned threads;
    } cases[] = {
        {192000, -450, 0.5, 1000, 1},
        {250000, 12000, 0.8, 2400, 3},
        {1024000, -30000, 0.3, 1500, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<uint8_t> pairs = fmPairs(c.rate, 2.0, c.carrier, c.swing, c.tone, std::nullopt);
        Demodulated out = demodulate(pairs, c.rate, c.threads);
        ASSERT_TRUE(out.carrier.found);
        EXPECT_NEAR(out.carrier.firstFrequency, c.carrier, 100);
        EXPECT_NEAR(static_cast<double>(out.audio.size()), 2.0 * out.rate, 2 * out.rate / 100);
        // Past the filters' settling, the tone at its share of the deviation.
        EXPECT_NEAR(toneAmplitude(out.audio, out.rate, c.tone, out.audio.size() / 4), c.swing,
                    0.02);
    }
}

TEST(BasebandDemodulation, TheSameWhateverTheThreads) {
    // The shares meet at different samples: a filter history or mixer phase lost at a seam
    // would show there as a jump of a good share of the swing. Only the order of float sums
    // differs, which moves a sample by far less than a step of the 8-bit stream (1/128).
    for (double rate : {250000.0, 1024000.0}) {
        SCOPED_TRACE(rate);
        std::vector<uint8_t> pairs = fmPairs(rate, 1.3, 5000, 0.6, 2400, std::nullopt);
        Demodulated one = demodulate(pairs, rate, 1), five = demodulate(pairs, rate, 5);
        ASSERT_EQ(one.audio.size(), five.audio.size());
        for (std::size_t i = 0; i < one.audio.size(); ++i)
            ASSERT_NEAR(one.audio[i], five.audio[i], 4e-3) << i;
    }
}

TEST(BasebandDemodulation, TheSameBytesRunAfterRunOnTheSameThreads) {
    // The members take the pieces of a window as they come free, which the machine's load
    // decides: with the same number of threads every run gives the same samples and the same
    // carrier, to the bit, whichever member took which piece.
    for (double rate : {250000.0, 1024000.0}) {
        SCOPED_TRACE(rate);
        std::vector<uint8_t> pairs = fmPairs(rate, 1.3, 5000, 0.6, 2400, std::nullopt);
        const Demodulated first = demodulate(pairs, rate, 5);
        ASSERT_TRUE(first.carrier.found);
        for (int run = 1; run < 6; ++run) {
            SCOPED_TRACE(run);
            const Demodulated again = demodulate(pairs, rate, 5);
            EXPECT_EQ(again.carrier.firstFrequency, first.carrier.firstFrequency);
            EXPECT_EQ(again.carrier.lowest, first.carrier.lowest);
            EXPECT_EQ(again.carrier.highest, first.carrier.highest);
            EXPECT_EQ(again.carrier.medianCn0, first.carrier.medianCn0);
            ASSERT_EQ(again.audio.size(), first.audio.size());
            EXPECT_EQ(std::memcmp(again.audio.data(), first.audio.data(),
                                  first.audio.size() * sizeof(float)),
                      0);
        }
    }
}

TEST(BasebandDemodulation, TheCarriersStrengthIsMeasuredAndNoiseAloneHasNone) {
    const struct { double cn0; } cases[] = {{60}, {70}, {80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cn0);
        Demodulated out = demodulate(fmPairs(250000, 2.0, -8000, 0.7, 2400, c.cn0), 250000, 2);
        ASSERT_TRUE(out.carrier.found);
        EXPECT_NEAR(out.carrier.medianCn0, c.cn0, 1.0);
    }
    // Noise alone: at 60 dB-Hz in every hertz, no carrier.
    std::vector<uint8_t> noise = fmPairs(250000, 2.0, 0, 0, 2400, 60.0);
    std::mt19937 random(3);
    std::normal_distribution<float> gauss(0.0f, 0.5f);
    for (std::size_t at = 0; at + 4 <= noise.size(); at += 4) {
        const float value = gauss(random);
        std::memcpy(noise.data() + at, &value, 4);
    }
    EXPECT_FALSE(demodulate(noise, 250000, 2).carrier.found);
}

} // namespace

// The resampler, the 16-bit form and the quantiser on their own: every processor's variant of
// their loops against the plain one, the filter against tones whose resampled form is known
// (a sine is a sine at any rate), and the level's robust figure against clicks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "audio/held_signal.h"
#include "audio/resampler.h"
#include "audio/sample_level.h"

using audio::AudioErrorKind;
using audio::defaultResamplerQuality;
using audio::designFilterBank;
using audio::EightBitLevel;
using audio::FilterPosition;
using audio::filterSamplesAvx2;
using audio::filterSamplesPlain;
using audio::levelForPeak;
using audio::LevelGauge;
using audio::processorHasAvx2;
using audio::quantize;
using audio::quantizeAvx2;
using audio::quantizePlain;
using audio::Resampler;
using audio::ResamplerQuality;
using audio::toSixteenBits;
using audio::toSixteenBitsAvx2;
using audio::toSixteenBitsPlain;

namespace {

// Up to 15 of them, and more: the eight at a time of a variant, and the ones left over.
const std::size_t kOddLengths[] = {1, 2, 3, 11, 13, 15, 64, 259};
// Integer rates of few phases (48000: none), of many (44101 Hz: the nearest of 1024), rates
// below the output's, and one that is no integer.
const double kRates[] = {11025.0, 48000.0, 44100.0, 8000.0, 22050.0, 44101.0, 48000.5, 192000.0};

std::vector<float> noise(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& sample : samples) sample = uniform(generator);
    return samples;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(ProcessorVariants, FilterGivesThePlainLoopsBits) {
    if (!processorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
    for (double rate : kRates) {
        SCOPED_TRACE(rate);
        auto bank = designFilterBank(rate, 9600.0, defaultResamplerQuality());
        ASSERT_TRUE(bank) << bank.error().message;
        const std::size_t taps = bank->view.taps;
        for (std::size_t outputs : kOddLengths) {
            SCOPED_TRACE(outputs);
            // Enough input for the outputs, and an odd number more than the last window needs.
            const std::size_t inputs =
                taps +
                static_cast<std::size_t>(std::ceil(static_cast<double>(outputs) * rate / 9600.0)) +
                3;
            std::vector<float> input = noise(inputs, static_cast<unsigned>(outputs));
            std::vector<float> plain(outputs + 8, 0.0f), avx2(outputs + 8, 0.0f);
            // From a position part-way through a phase cycle.
            FilterPosition p1{1, bank->view.stepFraction / 2 % bank->view.denominator}, p2 = p1;
            std::size_t a = filterSamplesPlain(bank->view, input.data(), input.size(), p1,
                                               plain.data(), outputs);
            std::size_t b =
                filterSamplesAvx2(bank->view, input.data(), input.size(), p2, avx2.data(), outputs);
            EXPECT_EQ(a, outputs);
            EXPECT_EQ(a, b);
            EXPECT_EQ(p1.start, p2.start);
            EXPECT_EQ(p1.fraction, p2.fraction);
            EXPECT_TRUE(sameBits(plain, avx2));
            // Short of input, both stop at the same sample.
            FilterPosition q1{}, q2{};
            std::size_t c = filterSamplesPlain(bank->view, input.data(), taps + outputs / 2, q1,
                                               plain.data(), outputs);
            std::size_t d = filterSamplesAvx2(bank->view, input.data(), taps + outputs / 2, q2,
                                              avx2.data(), outputs);
            EXPECT_EQ(c, d);
            EXPECT_LE(c, outputs);
            EXPECT_TRUE(sameBits(plain, avx2));
        }
    }
}

TEST(ProcessorVariants, SixteenBitFormAndQuantiserGiveThePlainLoopsValues) {
    if (!processorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
    for (std::size_t count : kOddLengths) {
        SCOPED_TRACE(count);
        std::vector<float> samples = noise(count, 40 + static_cast<unsigned>(count));
        samples[0] = count % 2 ? 1.5f : -1.5f; // beyond the 16 bits at this scale
        std::vector<int16_t> plain(count), avx2(count);
        toSixteenBitsPlain(samples, 30000.0f, plain.data());
        toSixteenBitsAvx2(samples, 30000.0f, avx2.data());
        EXPECT_EQ(plain, avx2);
        std::vector<uint8_t> bytesPlain(count), bytesAvx2(count);
        quantizePlain(plain, 0.0061f, bytesPlain.data()); // some beyond the 8 bits as well
        quantizeAvx2(plain, 0.0061f, bytesAvx2.data());
        EXPECT_EQ(bytesPlain, bytesAvx2);
    }
}

TEST(SixteenBitForm, RoundsToTheNearestAndClips) {
    const struct {
        float sample;
        int16_t held;
    } cases[] = {{0.0f, 0},           {0.49f, 0},        {0.51f, 1},         {-0.51f, -1},
                 {-0.49f, 0},         {1.5f, 2},         {-1.5f, -1},        {100.2f, 100},
                 {-32766.6f, -32767}, {40000.0f, 32767}, {-40000.0f, -32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        int16_t held = 12345;
        toSixteenBits(std::span<const float>(&c.sample, 1), 1.0f, &held);
        EXPECT_EQ(held, c.held);
    }
}

TEST(Quantiser, PutsTheLevelOnTheStepsAndClipsBothSidesAlike) {
    // Gain 127 / 1000: 1000 is the top step.
    const EightBitLevel level = levelForPeak(1000.0f);
    const struct {
        float sample;
        uint8_t byte;
    } cases[] = {{0.0f, 128},   {1000.0f, 255},
                 {-1000.0f, 1}, {500.0f, 192},
                 {-500.0f, 65}, {3.9f, 128},
                 {4.0f, 129},   {5000.0f, 255},
                 {-5000.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        uint8_t byte = 0;
        quantize(std::span<const float>(&c.sample, 1), level, &byte);
        EXPECT_EQ(byte, c.byte);
        if (c.sample != std::round(c.sample) || std::fabs(c.sample) > 32767.0f)
            continue; // the whole ones
        const int16_t held = static_cast<int16_t>(std::lround(c.sample));
        uint8_t fromHeld = 0;
        quantize(std::span<const int16_t>(&held, 1), 1.0f, level, &fromHeld);
        EXPECT_EQ(fromHeld, c.byte);
    }
}

// Everything the resampler gives for `input`, fed in pieces of `piece`.
std::vector<float> resampleAll(double rate, const std::vector<float>& input, std::size_t piece,
                               const ResamplerQuality& quality = defaultResamplerQuality()) {
    auto resampler = Resampler::create(rate, 9600.0, quality);
    EXPECT_TRUE(resampler);
    if (!resampler) return {};
    std::vector<float> output;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        (*resampler)->process({input.data() + at, std::min(piece, input.size() - at)}, output);
    }
    (*resampler)->finish(output);
    return output;
}

std::vector<float> tone(double rate, double hertz, std::size_t count, double amplitude = 0.5) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
    }
    return samples;
}

TEST(Resampler, GivesEachSampleAtItsInstantWhateverThePieces) {
    for (double rate : kRates) {
        SCOPED_TRACE(rate);
        const std::size_t count = static_cast<std::size_t>(rate * 0.25) + 7;
        std::vector<float> input = noise(count, 3);
        std::vector<float> whole = resampleAll(rate, input, count);
        // One output sample for each instant n / 9600 s before the input's end.
        const double expected = std::ceil(static_cast<double>(count) * 9600.0 / rate);
        EXPECT_NEAR(static_cast<double>(whole.size()), expected,
                    rate == std::floor(rate) ? 0.0 : 1.0);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{8192}}) {
            SCOPED_TRACE(piece);
            EXPECT_TRUE(sameBits(resampleAll(rate, input, piece), whole));
        }
    }
}

// A tone in the pass band comes out as the same tone at 9600 Hz, neither early nor late; one
// above the stop band's start (whose alias would land in the picture's band) is gone.
TEST(Resampler, PassesThePicturesBandAndStopsItsAliases) {
    const struct {
        double rate;
        double hertz;
        double largestError; // of the output against the tone itself, for amplitude 0.5
    } passed[] = {{11025, 300, 1e-3},   {11025, 2400, 1e-3}, {11025, 3000, 1e-3},
                  {48000, 300, 1e-3},   {48000, 2400, 1e-3}, {48000, 3000, 1e-3},
                  {44100, 2400, 1e-3},  {44101, 2400, 1e-3}, {8000, 1000, 1e-3},
                  {48000.5, 2400, 1e-3}};
    for (const auto& c : passed) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, a tone of " << c.hertz << " Hz");
        const std::size_t count = static_cast<std::size_t>(c.rate);
        std::vector<float> output = resampleAll(c.rate, tone(c.rate, c.hertz, count), 4096);
        std::vector<float> truth = tone(9600.0, c.hertz, output.size());
        double largest = 0.0;
        // Away from the ends, where the filter reaches past the signal.
        for (std::size_t n = 200; n + 200 < output.size(); ++n)
            largest = std::max(largest, std::fabs(double{output[n]} - truth[n]));
        EXPECT_LT(largest, c.largestError);
        std::printf("[ figures  ] %.1f Hz, %.0f Hz: largest error %.2e\n", c.rate, c.hertz,
                    largest);
    }
    const struct {
        double rate;
        double hertz;
    } stopped[] = {{48000, 5200}, {48000, 7000}, {48000, 12000}, {44100, 6000}, {11025, 5300}};
    for (const auto& c : stopped) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, a tone of " << c.hertz << " Hz");
        const std::size_t count = static_cast<std::size_t>(c.rate);
        std::vector<float> output = resampleAll(c.rate, tone(c.rate, c.hertz, count), 4096);
        double largest = 0.0;
        for (std::size_t n = 200; n + 200 < output.size(); ++n)
            largest = std::max(largest, std::fabs(double{output[n]}));
        EXPECT_LT(largest, 0.5 * std::pow(10.0, -55.0 / 20.0)); // 55 dB down at least
    }
}

TEST(Resampler, RefusesRatesThatAreNoNumber) {
    for (double rate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(rate);
        auto resampler = Resampler::create(rate, 9600.0, defaultResamplerQuality());
        ASSERT_FALSE(resampler);
        EXPECT_EQ(resampler.error().kind, AudioErrorKind::BadSampleRate);
    }
}

// A quiet signal with a click, or one wild sample, is set by the signal, not the outlier.
TEST(LevelGauge, SetsTheLevelByTheSignalNotItsOutliers) {
    const std::size_t count = 96000; // 10 s at 9600 Hz
    const struct {
        std::string name;
        std::vector<std::size_t> clicks; // where a sample of 100 stands in a signal of 1
        std::size_t samples;
        float robust; // the figure wanted
    } cases[] = {
        {"no outlier", {}, count, 1.0f},
        {"one click", {5000}, count, 1.0f},
        {"a click of 3 samples across two blocks", {1023, 1024, 1025}, count, 1.0f},
        {"clicks in two places", {1000, 90000}, count, 1.0f},
        // Fewer blocks than the outliers the figure leaves out: the loudest sample itself.
        {"a click in a recording of two blocks", {100}, 2048, 100.0f},
    };
    for (bool sixteen : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (sixteen ? ", 16-bit" : ", floats"));
            std::vector<float> signal = tone(9600.0, 2400.0 * 0.97, c.samples, 1.0);
            signal[c.samples / 3] = -1.0f; // the signal's own peak, on both sides
            signal[c.samples / 2] = 1.0f;
            for (std::size_t at : c.clicks) signal[at] = 100.0f;
            const float scale = sixteen ? 300.0f : 0.0f;
            LevelGauge gauge(scale);
            // In pieces that do not fall on the blocks.
            for (std::size_t at = 0; at < signal.size(); at += 1000) {
                std::span<const float> piece(signal.data() + at,
                                             std::min<std::size_t>(1000, signal.size() - at));
                if (sixteen) {
                    std::vector<int16_t> held(piece.size());
                    toSixteenBits(piece, scale, held.data());
                    gauge.add(std::span<const int16_t>(held));
                } else {
                    gauge.add(piece);
                }
            }
            EXPECT_NEAR(gauge.robustPeak(), c.robust, sixteen ? 0.5f / scale : 1e-3f);
            EXPECT_NEAR(gauge.peak(), c.clicks.empty() ? 1.0f : 100.0f,
                        sixteen ? 0.5f / scale : 0.0f);
        }
    }
    // NaNs are passed over.
    LevelGauge gauge;
    std::vector<float> withNaN = {0.25f, std::nanf(""), -0.5f};
    gauge.add(std::span<const float>(withNaN));
    EXPECT_EQ(gauge.peak(), 0.5f);
    EXPECT_EQ(gauge.robustPeak(), 0.5f);
}

} // namespace

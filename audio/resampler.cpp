#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace audio {

namespace {

// Measured by bench/audio_figures.py (the picture each set-up gives through tulma against the
// truth at 48000 and 11025 Hz, clean down to -3 dB, and its time; tulma-decode's pictures from
// 30 to -3 dB). The picture's sidebands reach 2400 + 2080 Hz, and the 9600 Hz stream folds
// what lies above 4800 Hz back below it: a cutoff lower than the band costs detail on strong
// signals and gains on weak ones (less noise), a higher one the other way round. 4050 Hz, its
// transition band from 3030 to 5070 Hz, keeps the picture of today's resampler at every row
// from 30 to -3 dB at both rates and betters most; the stop band starts before 5120 Hz, whose
// alias would land on the band's top. "clean", from 3850 to 5350 Hz, takes the upper sideband
// whole: a clean 48000 Hz recording gains 0.0004 (30 dB) to 0.0006 (10 dB), a noisy one loses
// (5 dB and below), so the conversion takes it only where the recording is clean.
// clang-format off
constexpr ResamplerQuality kQualities[] = {
    {"default", 4050.0, 2040.0, 60.0},
    {"short", 4100.0, 3000.0, 50.0},
    {"shortest", 4000.0, 4000.0, 40.0},
    {"narrow", 3400.0, 2000.0, 60.0},
    {"narrow-short", 3600.0, 3000.0, 50.0},
    {"wide", 4450.0, 1300.0, 60.0},
    {"long", 4100.0, 1200.0, 80.0},
    {"clean", 4600.0, 1500.0, 60.0},
};
// clang-format on

// Products of a count of samples and a denominator of up to 2^32.
__extension__ typedef unsigned __int128 WideCount;

constexpr uint32_t kMostPhases = 1024;
// What a bank may hold (4 MiB of coefficients): a very fast recording needs a long filter, and
// then has fewer phases.
constexpr std::size_t kMostCoefficients = std::size_t{1} << 20;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

double kaiserBeta(double attenuationDb) {
    if (attenuationDb > 50.0) return 0.1102 * (attenuationDb - 8.7);
    if (attenuationDb >= 21.0)
        return 0.5842 * std::pow(attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);
    return 0.0;
}

double sinc(double x) {
    if (std::fabs(x) < 1e-12) return 1.0;
    const double a = M_PI * x;
    return std::sin(a) / a;
}

// An integer rate's ratio to the output's as whole numbers: outputs `phases` per `inputs`.
bool exactRatio(double inputRate, double outputRate, uint64_t& phases, uint64_t& inputs) {
    if (inputRate != std::floor(inputRate) || outputRate != std::floor(outputRate) ||
        inputRate > 1e9)
        return false;
    const uint64_t in = static_cast<uint64_t>(inputRate), out = static_cast<uint64_t>(outputRate);
    const uint64_t common = std::gcd(in, out);
    phases = out / common;
    inputs = in / common;
    return true;
}

} // namespace

std::span<const ResamplerQuality> resamplerQualities() { return kQualities; }

const ResamplerQuality& defaultResamplerQuality() { return kQualities[0]; }

const ResamplerQuality& cleanResamplerQuality() { return *findResamplerQuality("clean"); }

const ResamplerQuality* findResamplerQuality(std::string_view name) {
    for (const ResamplerQuality& quality : kQualities) {
        if (quality.name == name) return &quality;
    }
    return nullptr;
}

tulma::Result<FilterBank, AudioError> designFilterBank(double inputRate, double outputRate,
                                                       const ResamplerQuality& quality) {
    if (!(inputRate > 0) || !std::isfinite(inputRate) || !(outputRate > 0) ||
        !std::isfinite(outputRate)) {
        return tulma::fail(
            AudioError{AudioErrorKind::BadSampleRate,
                       "the sample rate must be a positive number of samples a second"});
    }
    // From a slower recording the filter keeps below its own Nyquist frequency.
    const double scale = std::min(1.0, inputRate / outputRate) * outputRate / 9600.0;
    const double cutoff = quality.cutoffHz * scale / inputRate; // cycles an input sample
    const double transition = quality.transitionHz * scale / inputRate;
    const double length = (quality.attenuationDb - 7.95) / (2.285 * 2.0 * M_PI * transition) + 1.0;
    const double wanted = std::ceil(length / kTapLanes) * kTapLanes;
    if (!(wanted <= static_cast<double>(kMostCoefficients))) {
        return tulma::fail(AudioError{AudioErrorKind::Resampler, "the filter would be too long"});
    }
    const std::size_t taps = static_cast<std::size_t>(wanted);

    FilterBank bank;
    FilterBankView& view = bank.view;
    view.taps = taps;
    uint64_t phases = 0, inputs = 0;
    if (exactRatio(inputRate, outputRate, phases, inputs) && phases <= kMostPhases &&
        phases * taps <= kMostCoefficients) {
        view.phases = static_cast<uint32_t>(phases);
        view.denominator = phases;
        view.stepWhole = inputs / phases;
        view.stepFraction = inputs % phases;
    } else {
        uint32_t fewer = kMostPhases;
        while (fewer > 1 && fewer * taps > kMostCoefficients) fewer /= 2;
        view.phases = fewer;
        view.denominator = uint64_t{1} << 32;
        while ((uint64_t{view.phases} << view.phaseShift) < view.denominator) ++view.phaseShift;
        view.roundingHalf = view.phaseShift > 0 ? uint64_t{1} << (view.phaseShift - 1) : 0;
        const double step = inputRate / outputRate;
        view.stepWhole = static_cast<uint64_t>(std::floor(step));
        view.stepFraction =
            static_cast<uint64_t>(std::llround((step - std::floor(step)) * 4294967296.0));
        if (view.stepFraction >= view.denominator) {
            view.stepFraction -= view.denominator;
            ++view.stepWhole;
        }
    }

    // Phase p stands p / phases of an input sample past the sample at tap taps / 2 - 1.
    const double beta = kaiserBeta(quality.attenuationDb);
    const double half = static_cast<double>(taps) / 2.0;
    const double window0 = besselI0(beta);
    bank.coefficients.resize(static_cast<std::size_t>(view.phases) * taps);
    for (uint32_t p = 0; p < view.phases; ++p) {
        float* c = bank.coefficients.data() + static_cast<std::size_t>(p) * taps;
        const double offset = static_cast<double>(p) / view.phases;
        double sum = 0.0;
        std::vector<double> values(taps);
        for (std::size_t k = 0; k < taps; ++k) {
            const double d = offset + half - 1.0 - static_cast<double>(k);
            const double x = d / half;
            const double window =
                std::fabs(x) < 1.0 ? besselI0(beta * std::sqrt(1.0 - x * x)) / window0 : 0.0;
            values[k] = 2.0 * cutoff * sinc(2.0 * cutoff * d) * window;
            sum += values[k];
        }
        // Each phase passes a constant signal as it is.
        for (std::size_t k = 0; k < taps; ++k) c[k] = static_cast<float>(values[k] / sum);
    }
    view.coefficients = bank.coefficients.data();
    return bank;
}

Resampler::Resampler(FilterBank bank) : bank_(std::move(bank)) {
    bank_.view.coefficients = bank_.coefficients.data();
    for (uint32_t p = 0; p < bank_.view.phases; ++p) {
        const float* c = bank_.coefficients.data() + static_cast<std::size_t>(p) * bank_.view.taps;
        float sum = 0.0f;
        for (std::size_t k = 0; k < bank_.view.taps; ++k) sum += std::fabs(c[k]);
        largestGain_ = std::max(largestGain_, sum);
    }
    restart();
}

tulma::Result<std::unique_ptr<Resampler>, AudioError>
Resampler::create(double inputRate, double outputRate, const ResamplerQuality& quality) {
    auto bank = designFilterBank(inputRate, outputRate, quality);
    if (!bank) return tulma::fail(std::move(bank).error());
    return std::unique_ptr<Resampler>(new Resampler(std::move(*bank)));
}

void Resampler::restart() { startAt(0); }

int64_t Resampler::startAt(int64_t output) {
    const FilterBankView& v = bank_.view;
    const WideCount instant =
        static_cast<WideCount>(output) *
        (static_cast<WideCount>(v.stepWhole) * v.denominator + v.stepFraction);
    const int64_t whole = static_cast<int64_t>(instant / v.denominator);
    const int64_t windowStart = whole - static_cast<int64_t>(v.taps / 2 - 1);
    // Silence before the first sample: the first windows reach before it.
    filled_ = static_cast<std::size_t>(std::max<int64_t>(-windowStart, 0));
    if (input_.size() < filled_) input_.resize(filled_);
    std::fill(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(filled_), 0.0f);
    position_ = {0, static_cast<uint64_t>(instant % v.denominator)};
    const int64_t first = std::max<int64_t>(windowStart, 0);
    inputSamples_ = consumed_ = first;
    outputSamples_ = output;
    return first;
}

void Resampler::run(std::vector<float>& output) {
    for (;;) {
        const std::size_t start = output.size();
        const std::size_t room = (filled_ / std::max<uint64_t>(bank_.view.stepWhole, 1)) + 16;
        output.resize(start + room);
        const std::size_t given = filterSamples(bank_.view, input_.data(), filled_, position_,
                                                output.data() + start, room);
        output.resize(start + given);
        outputSamples_ += static_cast<int64_t>(given);
        if (given < room) break;
    }
    // Keep what the next window needs, at the front.
    const std::size_t drop = std::min(position_.start, filled_);
    std::copy(input_.begin() + static_cast<std::ptrdiff_t>(drop),
              input_.begin() + static_cast<std::ptrdiff_t>(filled_), input_.begin());
    filled_ -= drop;
    position_.start -= drop;
    consumed_ += static_cast<int64_t>(drop);
}

float* Resampler::inputRoom(std::size_t count) {
    if (input_.size() < filled_ + count) input_.resize(filled_ + count);
    return input_.data() + filled_;
}

void Resampler::commit(std::size_t count, std::vector<float>& output) {
    if (count == 0) return;
    filled_ += count;
    inputSamples_ += static_cast<int64_t>(count);
    run(output);
}

void Resampler::process(std::span<const float> input, std::vector<float>& output) {
    std::copy(input.begin(), input.end(), inputRoom(input.size()));
    commit(input.size(), output);
}

void Resampler::finish(std::vector<float>& output) {
    // Silence after the last sample, then only the samples whose instants fall before its end.
    float* silence = inputRoom(bank_.view.taps);
    std::fill(silence, silence + bank_.view.taps, 0.0f);
    filled_ += bank_.view.taps;
    const std::size_t before = output.size();
    run(output);
    // Output sample n stands at n * step input samples; it belongs to the signal while that
    // lies before the end of the input.
    const FilterBankView& v = bank_.view;
    const WideCount step = static_cast<WideCount>(v.stepWhole) * v.denominator + v.stepFraction;
    const WideCount end = static_cast<WideCount>(inputSamples_) * v.denominator;
    const int64_t wanted =
        step == 0 ? outputSamples_ : static_cast<int64_t>((end + step - 1) / step);
    const int64_t surplus = outputSamples_ - wanted;
    if (surplus > 0) {
        const std::size_t cut =
            std::min<std::size_t>(static_cast<std::size_t>(surplus), output.size() - before);
        output.resize(output.size() - cut);
        outputSamples_ -= static_cast<int64_t>(cut);
    }
}

} // namespace audio

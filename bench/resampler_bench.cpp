// The resampler candidates on a minute of noise at 11025 and at 48000 Hz, mono floats to 9600
// Hz: this tree's polyphase filter (each quality set-up), libsoxr's recipes (the conversion's
// earlier resampler: low quality) and liquid-dsp's rational resampler (128/147 from 11025 Hz,
// 1/5 from 48000 Hz). Items are input samples.
#include <benchmark/benchmark.h>

#include <functional>
#include <liquid/liquid.h>
#include <random>
#include <soxr.h>
#include <string>
#include <vector>

#include "audio/resampler.h"

using audio::Resampler;
using audio::resamplerQualities;
using audio::ResamplerQuality;

namespace {

// Input samples handed over at a time, so the resamplers are timed on a stream in pieces and must
// carry their state from one to the next.
constexpr std::size_t kPiece = 8192;

// The fixed seed gives each candidate the same noise at a given rate. A minute is 661500 samples
// at 11025 Hz and 2880000 at 48000 Hz.
std::vector<float> minuteOfNoise(double rate) {
    std::mt19937 generator(1);
    std::normal_distribution<float> normal(0.0f, 0.2f);
    std::vector<float> samples(static_cast<std::size_t>(rate * 60));
    for (float& sample : samples) sample = normal(generator);
    return samples;
}

// The resampler is created inside the timed loop, so its set-up counts in the figure and each
// iteration starts without samples left from the one before.
void ownFilter(benchmark::State& state, double rate, const ResamplerQuality& quality) {
    std::vector<float> input = minuteOfNoise(rate);
    std::vector<float> output;
    for (auto _ : state) {
        auto resampler = Resampler::create(rate, 9600.0, quality);
        for (std::size_t at = 0; at < input.size(); at += kPiece) {
            // Emptied for each piece so that the output does not grow to the whole minute; the
            // vector keeps its memory for the next piece.
            output.clear();
            (*resampler)->process({input.data() + at, std::min(kPiece, input.size() - at)}, output);
            benchmark::DoNotOptimize(output.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void soxrRecipe(benchmark::State& state, double rate, unsigned long recipe) {
    std::vector<float> input = minuteOfNoise(rate);
    // Both input rates are above 9600 Hz, so a piece gives fewer samples than it takes; twice the
    // piece leaves ample room.
    std::vector<float> output(kPiece * 2);
    for (auto _ : state) {
        soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
        soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        // One thread, so that libsoxr is compared on the same footing as code that runs on the
        // caller's thread.
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t failure = nullptr;
        soxr_t soxr = soxr_create(rate, 9600.0, 1, &failure, &io, &quality, &runtime);
        for (std::size_t at = 0; at < input.size(); at += kPiece) {
            std::size_t taken = 0, given = 0;
            soxr_process(soxr, input.data() + at, std::min(kPiece, input.size() - at), &taken,
                         output.data(), output.size(), &given);
            benchmark::DoNotOptimize(output.data());
        }
        // Created and deleted in each iteration, as the resampler holds the stream's history and
        // belongs to one run.
        soxr_delete(soxr);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

void liquidRational(benchmark::State& state, double rate, unsigned interp, unsigned decim) {
    std::vector<float> input = minuteOfNoise(rate);
    // liquid-dsp takes whole blocks of `decim` samples and gives `interp` for each. At 128/147 a
    // piece holds 55 blocks, 8085 samples in and 7040 out; at 1/5 it holds 1638 blocks, 8190 in
    // and 1638 out.
    const std::size_t blocks = kPiece / decim;
    std::vector<float> output(blocks * interp);
    for (auto _ : state) {
        // Filter semi-length 12, pass band to 0.45 of the slower rate, 60 dB.
        rresamp_rrrf resampler = rresamp_rrrf_create_kaiser(interp, decim, 12, 0.45f, 60.0f);
        // The condition asks for a full group of blocks, so the call never reads past the input's
        // end.
        for (std::size_t at = 0; at + blocks * decim <= input.size(); at += blocks * decim) {
            rresamp_rrrf_execute_block(resampler, input.data() + at, static_cast<unsigned>(blocks),
                                       output.data());
            benchmark::DoNotOptimize(output.data());
        }
        rresamp_rrrf_destroy(resampler);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}

} // namespace

// Registers the benchmarks at run time, because their number follows from the table of qualities;
// BENCHMARK_MAIN would run only those registered before main.
int main(int argc, char** argv) {
    const struct {
        double rate;
        // 11025 * 128 / 147 and 48000 * 1 / 5 both give exactly 9600. A new rate needs its own
        // exact pair, since the ratio, not `rate`, sets what liquid-dsp does.
        unsigned interp, decim; // liquid-dsp's ratio to 9600 Hz
    } rates[] = {{11025.0, 128, 147}, {48000.0, 1, 5}};
    const struct {
        const char* name;
        unsigned long recipe;
    } recipes[] = {{"low", SOXR_LQ}, {"quick", SOXR_QQ}, {"medium", SOXR_MQ}};
    for (const auto& r : rates) {
        const std::string from = "from_" + std::to_string(static_cast<int>(r.rate)) + "/";
        for (const ResamplerQuality& quality : resamplerQualities()) {
            // std::cref hands over a reference instead of a copy, so the quality must outlive the
            // run below.
            benchmark::RegisterBenchmark(("ownFilter/" + from + std::string(quality.name)).c_str(),
                                         ownFilter, r.rate, std::cref(quality))
                ->Unit(benchmark::kMillisecond);
        }
        for (const auto& recipe : recipes) {
            benchmark::RegisterBenchmark(("soxr/" + from + recipe.name).c_str(), soxrRecipe, r.rate,
                                         recipe.recipe)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("liquid_rresamp/" + from).c_str(), liquidRational, r.rate,
                                     r.interp, r.decim)
            ->Unit(benchmark::kMillisecond);
    }
    // Initialize takes the library's own flags, such as --benchmark_filter, out of argv; the run
    // comes after the registrations because it covers only what is registered by then.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

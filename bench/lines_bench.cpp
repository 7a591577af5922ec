// Micro benchmarks of the line finder's stages, on the stream that tulma makes of a
// tulma-synth recording of the test card (9600 samples a second, 20 dB).
#include <benchmark/benchmark.h>

#include <vector>

#include "apt/apt_format.h"
#include "apt/test_card.h"
#include "demod/demodulator_table.h"
#include "lines/line_finder.h"
#include "lines/line_period.h"
#include "lines/sync_correlator.h"
#include "lines/sync_search.h"
#include "lines/word_resampler.h"
#include "synth/modulator.h"
#include "synth/transmission.h"

using images::GreyPicture;

using lines::findLinePeriod;
using lines::FoundLine;
using lines::LineFinder;
using lines::LineSink;
using lines::lookNear;
using lines::makeSyncCorrelator;
using lines::makeWordKernel;
using lines::PixelStretch;
using lines::resampleLine;
using lines::scoreEveryPosition;
using lines::SyncCorrelator;
using lines::WordKernel;

namespace {

// tulma's pixels for `lines` lines: one for each pair of consecutive samples.
std::vector<uint8_t> aptStream(int lines) {
    // Two cards of the same size, the second made with the negative flag set; they become the two
    // pictures of the transmission.
    GreyPicture card = makeTestCard(apt::kImageWords, lines),
                negative = makeTestCard(apt::kImageWords, lines, true);
    GreyPicture truth = synth::composeTransmission(
        card, negative, lines, {apt::staircaseLevels(), apt::staircaseLevels()});
    synth::ModulatorSettings settings;
    settings.noisy = true;
    settings.snrDb = 20;
    synth::Modulator modulator = synth::makeModulator(truth, settings);
    long count = synth::signalSampleCount(modulator);
    std::vector<uint8_t> samples(static_cast<std::size_t>(count));
    for (long n = 0; n < count; ++n)
        samples[static_cast<std::size_t>(n)] = synth::sampleAt(modulator, n);
    std::vector<uint8_t> table(DemodulatorTable::kSize);
    fillDemodulatorTable(table.data(), 255, false);
    // One pixel fewer than samples, since each pixel needs a sample and its successor.
    std::vector<uint8_t> pixels(samples.size() - 1);
    // The earlier sample picks a row of 256 entries and the later one the place in it: samples 128
    // and 130 read entry 128 * 256 + 130 = 32898.
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        pixels[i] = table[samples[i] * 256u + samples[i + 1]];
    return pixels;
}

// Made at the first call and kept until the program ends, so the benchmarks share one stream and
// spans of it stay valid. Each benchmark calls this before its timed loop, which keeps the
// synthesis out of the figures.
const std::vector<uint8_t>& stream() {
    static const std::vector<uint8_t> pixels = aptStream(240);
    return pixels;
}

void BM_LinePeriod(benchmark::State& state) {
    // 120 lines of 4800 pixels, 576000 in all. first() demands that the stream be at least that
    // long, so the 240 lines made above must not be cut below what is asked for here.
    std::span<const uint8_t> lines = std::span(stream()).first(120 * 4800);
    for (auto _ : state) benchmark::DoNotOptimize(findLinePeriod(lines));
    // Items are pixels, so the reported rate is pixels a second and does not depend on how many
    // lines are searched.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_LinePeriod)->Unit(benchmark::kMillisecond);

void BM_ScoreEveryPosition(benchmark::State& state) {
    std::span<const uint8_t> lines = std::span(stream()).first(120 * 4800);
    // Built once outside the loop: only the scoring is timed.
    SyncCorrelator correlator = makeSyncCorrelator(4800.0);
    for (auto _ : state) benchmark::DoNotOptimize(scoreEveryPosition(correlator, lines));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}
BENCHMARK(BM_ScoreEveryPosition)->Unit(benchmark::kMillisecond);

// One line's sync looked for near where it stands.
void BM_LookNear(benchmark::State& state) {
    SyncCorrelator correlator = makeSyncCorrelator(4800.0);
    PixelStretch pixels{stream(), 0};
    long line = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lookNear(correlator, pixels, line, 4800.0 * static_cast<double>(line) + 3.0, {}));
        line = (line + 1) % 200;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookNear);

// One line brought to 2080 words, smoothed by as many pixels as the argument's tenths.
void BM_ResampleLine(benchmark::State& state) {
    // A word spans 4800 / 2080, about 2.31 pixels. The arguments 0, 5 and 23 registered below
    // become smoothings of 0, 0.5 and 2.3 pixels, the last about one word wide.
    WordKernel kernel =
        makeWordKernel(4800.0 / apt::kWordsPerLine, static_cast<double>(state.range(0)) / 10.0);
    PixelStretch pixels{stream(), 0};
    std::vector<uint8_t> words(apt::kWordsPerLine);
    // Runs from 1 to 200 and back to 1, so there is a whole line of pixels before each start for a
    // kernel that reaches back.
    long line = 1;
    for (auto _ : state) {
        // The 0.3 puts the line's start between two pixels, so that the words do not begin on a
        // whole pixel.
        resampleLine(kernel, pixels, 4800.0 * static_cast<double>(line) + 0.3,
                     4800.0 / apt::kWordsPerLine, words);
        benchmark::DoNotOptimize(words.data());
        line = line % 200 + 1;
    }
    state.SetItemsProcessed(state.iterations() * apt::kWordsPerLine);
}
BENCHMARK(BM_ResampleLine)->Arg(0)->Arg(5)->Arg(23);

// The whole finder, the stream pushed in 64 KiB chunks as tulma-png reads it.
void BM_LineFinder(benchmark::State& state) {
    const std::vector<uint8_t>& pixels = stream();
    long lines = 0;
    for (auto _ : state) {
        // A new finder for each iteration: one that had already seen the stream would take the
        // next run as its continuation.
        LineFinder finder;
        LineSink count = [&](const FoundLine&) { ++lines; };
        // The last chunk is whatever remains, as subspan must not reach past the end.
        for (std::size_t at = 0; at < pixels.size(); at += 65536) {
            finder.push(
                std::span(pixels).subspan(at, std::min<std::size_t>(65536, pixels.size() - at)),
                count);
        }
        // finish() gets the same sink as push(), so lines delivered at the end are counted too.
        benchmark::DoNotOptimize(finder.finish(count));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(pixels.size()));
    // `lines` adds up over the iterations; the division gives the lines found in one run through
    // the stream.
    state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LineFinder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

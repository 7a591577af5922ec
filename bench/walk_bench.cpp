// Micro benchmarks of the demodulator's stages: the table build, the walk per pixel for the
// timing factors that matter, and the conditioning of a block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "demod/block_conditioning.h"
#include "demod/pixel_stream.h"

namespace {

// A stream that keeps nothing: what is measured is the walk and the 4096-byte flushes.
class DiscardingStream final : public ByteStream {
public:
    ReadResult read(uint8_t*, std::size_t) override { return {}; }
    std::size_t write(const uint8_t* from, std::size_t size) override {
        benchmark::DoNotOptimize(from);
        position_ += static_cast<int64_t>(size);
        return size;
    }
    void seek(int64_t offset) override { position_ = offset; }
    int64_t tell() const override { return position_; }
    bool flush() override { return true; }

private:
    int64_t position_ = 0;
};

// Samples as a receiver gives them: a 2400 Hz subcarrier sampled at 9600 Hz (a quarter cycle
// a sample), its strength changing along the line, with a little noise.
void aptLike(SampleBuffer& samples) {
    uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.slots.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        double strength = 60.0 + 50.0 * std::sin(2 * M_PI * static_cast<double>(i) / 700.0);
        double carrier = std::sin(M_PI / 2 * static_cast<double>(i) + 0.4);
        double noise = static_cast<double>(state >> 29) - 3.5;
        samples.slots[i] = static_cast<uint8_t>(std::lround(128 + strength * carrier + noise));
    }
}

// Uniform noise: every pair equally likely, so the lookups spread over the whole table.
void uniformNoise(SampleBuffer& samples) {
    uint32_t state = 12345;
    for (auto& slot : samples.slots) {
        state = state * 1664525u + 1013904223u;
        slot = static_cast<uint8_t>(state >> 24);
    }
}

void BM_TableBuild(benchmark::State& state) {
    std::vector<uint8_t> entries(DemodulatorTable::kSize);
    const auto scale = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        fillDemodulatorTable(entries.data(), scale, false);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TableBuild)->Arg(255)->Arg(4095)->Unit(benchmark::kMicrosecond);

// One full .WAV/.BIN block (32768 slots) per iteration; the rate is in pixels produced.
void BM_Walk(benchmark::State& state) {
    const TimingFactors factors{static_cast<int16_t>(state.range(0)),
                                static_cast<int32_t>(state.range(1))};
    const auto bias = static_cast<uint8_t>(state.range(2));
    const bool noise = state.range(3) != 0;
    DemodulatorTable table;
    table.entries.reset(new uint8_t[DemodulatorTable::kSize]);
    fillDemodulatorTable(table.entries.get(), 255, false);
    auto samples = std::make_unique<SampleBuffer>();
    (noise ? uniformNoise : aptLike)(*samples);
    auto stream = std::make_unique<PixelStream>();
    DiscardingStream out;
    stream->writer.startWriting(out);
    startPixelStream(*stream);
    for (auto _ : state) {
        benchmark::DoNotOptimize(demodulateBlock(*stream, *samples, 32768, bias, table, factors));
    }
    state.SetItemsProcessed(out.tell() + stream->writer.fillCount());
}
BENCHMARK(BM_Walk)
    ->ArgNames({"C", "F", "bias", "noise"})
    ->Args({0, 0, 0, 0})
    ->Args({0, 0, 3, 0})
    ->Args({-480, 0, 0, 0})
    ->Args({-601, 0, 0, 0})
    ->Args({-601, 0, 3, 0})
    ->Args({-3, 4, 0, 0})
    ->Args({2, -5000, 0, 0})
    ->Args({0, 0, 0, 1})
    ->Args({-480, 0, 0, 1});

// What the block loop does to a block between its read and its walk.
void BM_Conditioning(benchmark::State& state) {
    const auto adjustment = static_cast<int16_t>(state.range(0));
    const bool zeroCentered = state.range(1) != 0;
    auto samples = std::make_unique<SampleBuffer>();
    aptLike(*samples);
    for (auto _ : state) {
        carrySample(*samples, 32768);
        benchmark::DoNotOptimize(conditionBlock(*samples, 32768, adjustment, zeroCentered));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 32768);
}
BENCHMARK(BM_Conditioning)
    ->ArgNames({"k", "Z"})
    ->Args({0, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Args({-2, 0});

} // namespace

BENCHMARK_MAIN();

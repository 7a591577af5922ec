// The picture products of a 15-minute pass (1800 lines, 14 telemetry frames): each product made
// from the 2080-word lines that tulma-png hands over, as a grey picture made words again, as
// temperatures and as false colour.
#include <benchmark/benchmark.h>

#include <cmath>
#include <variant>

#include "apt/apt_format.h"
#include "apt/test_card.h"
#include "products/picture_products.h"
#include "synth/instrument.h"
#include "synth/transmission.h"

using images::GreyPicture;

namespace {

constexpr int kPassLines = 1800;

// The lines as tulma-png's line finder gives them: words shown between the levels 23 and 179.
const GreyPicture& pass() {
    static const GreyPicture lines = [] {
        synth::Instrument instrument =
            synth::makeInstrument(products::figuresOf(products::Satellite::Noaa19),
                                  {products::Sensor::Ch2, products::Sensor::Ch4}, 290.0);
        GreyPicture card = makeTestCard(apt::kImageWords, kPassLines);
        GreyPicture truth = synth::composeTransmission(
            card, card, kPassLines, {instrument.channels[0].levels, instrument.channels[1].levels});
        for (uint8_t& word : truth.pixels)
            word = static_cast<uint8_t>(std::lround(23.0 + 156.0 * word / 255.0));
        return truth;
    }();
    return lines;
}

void BM_Products(benchmark::State& state) {
    products::ProductSettings settings;
    settings.satellite = products::Satellite::Noaa19;
    settings.normalize = true;
    settings.product = static_cast<products::Product>(state.range(0));
    for (auto _ : state) {
        auto made = products::makeProducts(pass(), settings);
        if (!made) state.SkipWithError("no products");
        benchmark::DoNotOptimize(made);
    }
    state.SetItemsProcessed(state.iterations() * kPassLines);
}
BENCHMARK(BM_Products)
    ->ArgName("product")
    ->Arg(static_cast<int>(products::Product::Picture))
    ->Arg(static_cast<int>(products::Product::Temperature))
    ->Arg(static_cast<int>(products::Product::FalseColour))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The orbit's cost: SGP4's set-up from an element set, one propagation, one Earth-fixed
// position with its sub-satellite point, and a 15-minute pass's 1800 lines (one every half
// second) placed over the Earth, as geolocation asks for them.
#include <benchmark/benchmark.h>

#include "orbit/element_file.h"
#include "orbit/satellite_orbit.h"

namespace {

constexpr int kPassLines = 1800;

const orbit::ElementSet& noaa19() {
    static const orbit::ElementSet set = [] {
        auto sets = orbit::parseElementSets(
            "1 33591U 09005A   23100.25000000 -.00000012  00000-0 -12000-4 0  9990\n"
            "2 33591  99.1900  10.0000 0013900 300.0000  60.0000 14.12000000750004\n");
        return sets->front();
    }();
    return set;
}

void BM_Sgp4Model(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(orbit::sgp4Model(noaa19()));
}
BENCHMARK(BM_Sgp4Model);

void BM_Sgp4State(benchmark::State& state) {
    const auto model = *orbit::sgp4Model(noaa19());
    double minutes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orbit::sgp4State(model, minutes));
        minutes += 0.5 / 60;
    }
}
BENCHMARK(BM_Sgp4State);

void BM_SubSatellitePoint(benchmark::State& state) {
    const auto orbitOf = *orbit::satelliteOrbit(noaa19());
    orbit::UtcTime time = noaa19().epoch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orbit::subSatellitePoint(orbitOf, time));
        time = time + 0.5;
    }
}
BENCHMARK(BM_SubSatellitePoint);

void BM_PassOfLines(benchmark::State& state) {
    const auto orbitOf = *orbit::satelliteOrbit(noaa19());
    for (auto _ : state) {
        double sum = 0;
        for (int line = 0; line < kPassLines; ++line) {
            const auto fixed = orbit::earthFixedState(orbitOf, noaa19().epoch + 0.5 * line);
            sum += fixed->positionKm.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPassLines);
}
BENCHMARK(BM_PassOfLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

#include "decode/engine_run.h"

#include <memory>
#include <new>

#include "demod/demodulator_table.h"
#include "demod/run_state.h"
#include "frontend/sample_files.h"

namespace decode {

namespace {

// A console without keys that shows nothing.
class QuietConsole final : public ConsolePort {
public:
    bool keyWaiting() override { return false; }
    int readKey() override { return kNoMoreKeys; }
    void print(std::string_view) override {}
};

} // namespace

EngineOutcome runEngine(EngineInput& input, bool readHeader, const DemodSettings& settings,
                        PixelSink& sink) {
    EngineOutcome outcome;
    QuietConsole console;
    auto run = std::make_unique<RunState>();
    run->input = &input;
    if (readHeader && !readSampleHeader(settings, *run, console)) {
        outcome.headerRead = false;
        return outcome;
    }
    startWritingTo(*run, sink);
    const RunState& state = *run;
    input.whenCompleted([&sink, &state](std::size_t recordingSamples, std::size_t blockSamples) {
        // The pixels of the blocks before are all out of the walk: in the sink, or in the
        // writer's buffer on their way to it.
        sink.lastBlockFrom(sink.received() + state.pixels.writer.fillCount(),
                           static_cast<double>(recordingSamples) /
                               static_cast<double>(blockSamples));
    });

    DemodulatorTable table;
    if (!buildDemodulatorTable(table, settings.scale, settings.invert != 0, console))
        throw std::bad_alloc();
    outcome.loop = runBlockLoop(*run, blockLoopSettings(settings), table, console);
    outcome.imageWriteFailed = outcome.loop.imageWriteFailed || !sink.finish();
    return outcome;
}

} // namespace decode

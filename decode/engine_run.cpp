#include "decode/engine_run.h"

#include <memory>
#include <new>

#include "demod/demodulator_table.h"
#include "demod/run_state.h"
#include "frontend/sample_files.h"

namespace {

// A console without keys that shows nothing and keeps the last whole line printed: the
// message of the loop's end, when it has one (progress lines end in a carriage return).
class QuietConsole final : public ConsolePort {
public:
    bool keyWaiting() override { return false; }
    int readKey() override { return kNoMoreKeys; }
    void print(std::string_view text) override {
        if (text.empty() || text.back() == '\r') return;
        std::string_view line = text;
        while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (std::size_t at = line.rfind('\n'); at != std::string_view::npos) line.remove_prefix(at + 1);
        if (!line.empty()) lastLine = std::string(line);
    }

    std::string lastLine;
};

} // namespace

EngineOutcome runEngine(EngineInput& input, bool readHeader, const DemodSettings& settings, PixelSink& sink) {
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
                           static_cast<double>(recordingSamples) / static_cast<double>(blockSamples));
    });

    DemodulatorTable table;
    if (!buildDemodulatorTable(table, settings.scale, settings.invert != 0, console)) throw std::bad_alloc();
    LoopResult loop = runBlockLoop(*run, blockLoopSettings(settings), table, console);
    outcome.end = loop.end;
    // Only these ends print a message, as the last thing the loop prints.
    if (loop.end == LoopEnd::UnsupportedBlock || loop.end == LoopEnd::BlockTooBig ||
        loop.end == LoopEnd::BlockTooSmall) {
        outcome.endMessage = console.lastLine;
    }
    outcome.imageWriteFailed = loop.imageWriteFailed || !sink.finish();
    return outcome;
}

bool endedNormally(const EngineOutcome& outcome) {
    return outcome.end == LoopEnd::EndOfInput ||
           (outcome.end == LoopEnd::UnsupportedBlock && outcome.endMessage == "Block header ID 00 is not supported.");
}

#include "decode/recording_decode.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

#include "apt/apt_format.h"
#include "decode/block_end_mending.h"
#include "decode/decode_report.h"
#include "decode/engine_input.h"
#include "decode/engine_run.h"
#include "decode/engine_settings.h"
#include "decode/fine_pixels.h"
#include "decode/let_go.h"
#include "decode/line_finding.h"
#include "decode/pixel_sink.h"
#include "decode/projected_picture.h"
#include "decode/recording_input.h"
#include "engine_runs/timing_suggestion.h"
#include "formats/formatted.h"
#include "formats/sample_formats.h"
#include "geo/pass_geolocation.h"
#include "geography/picture_geography.h"
#include "maps/map_files.h"
#include "outputs/output_file.h"
#include "products/product_files.h"

using lines::LineFailure;
using lines::LineReport;

namespace decode {

using outputs::describeOutputError;
using outputs::OutputFile;

namespace {

constexpr uint8_t kMidLevel = 128;
constexpr uint8_t kZeroCentredMidLevel = 0; // tulma's /Z adds 128 to every sample
constexpr unsigned kLockThreads = 4;

DecodeOutcome failure(FailureKind kind, std::string message) {
    DecodeOutcome outcome;
    outcome.error = std::move(message);
    outcome.record.failure = kind;
    outcome.record.message = outcome.error;
    return outcome;
}

// A recording that cannot be opened as one: a file there to be read is no audio.
FailureKind openingFailure(const std::string& recording) {
    if (recording == "-") return FailureKind::NotAudio;
    struct stat status {};
    if (stat(recording.c_str(), &status) != 0 || S_ISDIR(status.st_mode) ||
        access(recording.c_str(), R_OK) != 0) {
        return FailureKind::Unreadable;
    }
    return FailureKind::NotAudio;
}

// Why the engine gave no stream, and the way out, when it stopped at the start of a .voc.
std::string engineStopMessage(const std::string& name, const EngineOutcome& engine) {
    std::string message = "tulma's engine stops at the start of " + name + ": \"" +
                          loopEndMessage(engine.loop) + "\"";
    switch (engine.loop.end) {
    case LoopEnd::BlockTooBig:
        return message +
               ": its sound block is longer than the 32766 samples tulma takes (SoX and most newer "
               "programs write a whole recording as one); make a .wav of it (sox can) and decode "
               "that";
    case LoopEnd::BlockTooSmall:
        return message + ": its sound blocks are too short for /E and /O; give smaller ones";
    default:
        return message +
               ": its blocks are of a kind that tulma cannot read; make a .wav of it (sox can) and "
               "decode that";
    }
}

// Where a recording's results go, opened before the work so that an output that cannot be
// written is told at once; nothing is put in place before the end.
struct Outputs {
    std::optional<OutputFile> picture, stream, table, world;
};

// Why a recording's results could not be opened or put in place.
struct OutputsError {
    enum class Kind {
        Unopenable, // an output cannot be opened (or is the input's file, or another's)
        SameFile,   // the temperature table is the picture's own file
        Unwritable, // a write, or the move into place, failed
    };
    Kind kind = Kind::Unopenable;
    std::string message;
};

tulma::Unexpected<OutputsError> outputsError(OutputsError::Kind kind, std::string message) {
    return tulma::fail(OutputsError{kind, std::move(message)});
}

tulma::Result<void, OutputsError>
openOutputs(const RecordingJob& job, std::span<const std::string> inputs, Outputs& outputs) {
    using Kind = OutputsError::Kind;
    // An empty name is an output not wanted (no picture for a pass of a composite, say).
    auto open = [&](const std::string& name,
                    std::optional<OutputFile>& slot) -> tulma::Result<void, OutputsError> {
        if (name.empty()) return {};
        auto opened = OutputFile::open(name, inputs);
        if (!opened)
            return outputsError(Kind::Unopenable, describeOutputError(name, opened.error()));
        slot = std::move(*opened);
        return {};
    };
    for (auto [name, slot] : {std::pair{&job.picture, &outputs.picture},
                              {&job.stream, &outputs.stream},
                              {&job.world, &outputs.world},
                              {&job.temperatures, &outputs.table}}) {
        if (auto opened = open(*name, *slot); !opened) return opened;
    }
    if (!job.temperatures.empty()) {
        if (outputs.picture && outputs.table->sameFileAs(*outputs.picture)) {
            return outputsError(Kind::SameFile, "the temperature table " + job.temperatures +
                                                    " is the picture's own file");
        }
    }
    return {};
}

// The picture (and the temperature table) written and put in place together.
// A projected pass is written in place of the picture, its world file beside it.
tulma::Result<void, OutputsError> writePicture(const RecordingJob& job,
                                               const products::PictureProducts& made,
                                               const ProjectedFiles* map, unsigned threads,
                                               Outputs& outputs) {
    using Kind = OutputsError::Kind;
    std::vector<OutputFile*> files{&*outputs.picture};
    if (map) {
        if (!outputs.picture->write(map->picture.data(), map->picture.size()) ||
            !outputs.picture->finish()) {
            return outputsError(Kind::Unwritable,
                                describeOutputError(job.picture, outputs.picture->error()));
        }
        if (outputs.world) {
            if (!outputs.world->write(map->world.data(), map->world.size()) ||
                !outputs.world->finish()) {
                return outputsError(Kind::Unwritable,
                                    describeOutputError(job.world, outputs.world->error()));
            }
            files.push_back(&*outputs.world);
        }
    } else if (auto written = products::writeProductPicture(*outputs.picture, made, threads);
               !written) {
        return outputsError(Kind::Unwritable, "cannot write " + outputName(job.picture) + ": " +
                                                  written.error().message);
    }
    if (outputs.table) {
        if (auto written = products::writeTemperatureCsv(*outputs.table, *made.temperatures);
            !written) {
            return outputsError(Kind::Unwritable, "cannot write " + outputName(job.temperatures) +
                                                      ": " + written.error().reason);
        }
        files.push_back(&*outputs.table);
    }
    if (auto placed = outputs::commitTogether(files); !placed) {
        return outputsError(Kind::Unwritable,
                            describeOutputError(placed.error().name, placed.error()));
    }
    return {};
}

// The recording's bytes on their way to the engine, tallied; where the engine's bytes are not
// known beforehand, the progress follows the recording's own bytes.
class TalliedSource final : public ByteSource {
public:
    TalliedSource(RecordingInput& source, ByteTally& tally, std::atomic<int64_t>* recordingBytes)
        : source_(source), tally_(tally), recordingBytes_(recordingBytes) {}
    ByteStream::ReadResult readSome(uint8_t* into, std::size_t size) override {
        ByteStream::ReadResult result = source_.readSome(into, size);
        tally_.add({into, result.count});
        if (recordingBytes_) {
            if (auto bytes = source_.bytesOfRecording())
                recordingBytes_->store(bytes->first, std::memory_order_relaxed);
        }
        return result;
    }

private:
    RecordingInput& source_;
    ByteTally& tally_;
    std::atomic<int64_t>* recordingBytes_;
};

// What the engine did with a recording.
struct Demodulated {
    EngineOutcome engine;
    int64_t pixels = 0; // handed to the line finder
    double seconds = 0; // of the recording
};

// Where the pass lies and what told its satellite and time, as the record keeps them.
RecordingRecord::Pass passOf(const geography::PictureGeography& geography) {
    RecordingRecord::Pass pass;
    pass.satelliteFrom = geography.satelliteFrom;
    pass.satelliteEvidence = geography.satelliteEvidence;
    pass.start = geography.start;
    pass.firstLine = geography.firstLine;
    pass.startSource = geography.startSource;
    pass.startDetail = geography.startDetail;
    pass.startGuessed = geography.startGuessed;
    pass.northbound = geography.pass.northbound;
    const double last = static_cast<double>(geography.pass.lines - 1);
    const double lastWord = apt::kImageWords - 1;
    pass.corners = {geo::latLonOfWord(geography.pass, 0, 0),
                    geo::latLonOfWord(geography.pass, 0, lastWord),
                    geo::latLonOfWord(geography.pass, last, 0),
                    geo::latLonOfWord(geography.pass, last, lastWord)};
    return pass;
}

} // namespace

std::string recordingName(const std::string& recording) {
    return recording == "-" ? "standard input" : recording;
}

std::string outputName(const std::string& output) {
    return output == "-" ? "standard output" : output;
}

DecodeOutcome decodeRecording(const RecordingJob& job, const DecodeSettings& settings,
                              std::span<const std::string> inputs, JobProgress& progress) {
    const std::string name = recordingName(job.recording);
    progress.step = "opening it";
    auto opened = RecordingInput::open(job.recording, settings);
    if (!opened) return failure(openingFailure(job.recording), opened.error().message);
    std::unique_ptr<RecordingInput> input = std::move(*opened);
    InputFacts facts = input->facts(); // taken again when the engine is done, as it is let go
    // The progress by the engine's bytes (and the work before them), or else by the recording's.
    const auto recordingBytes =
        input->expectedBytes() > 0 ? std::nullopt : input->bytesOfRecording();
    progress.bytesExpected.store(recordingBytes ? recordingBytes->second
                                                : input->expectedBytes() + input->workBeforeBytes(),
                                 std::memory_order_relaxed);
    input->countWorkInto(&progress.bytesRead);
    auto engineSettings =
        engineSettingsFor(facts.engineKind, settings.tulmaOptions,
                          facts.converted ? StartValues::OfConversion : StartValues::OfKind);
    if (!engineSettings) return failure(FailureKind::BadOption, engineSettings.error().message);
    const DemodSettings run = *engineSettings;
    Outputs outputs;
    progress.step = "opening its outputs";
    if (auto ready = openOutputs(job, inputs, outputs); !ready) {
        return failure(FailureKind::Unwritable, ready.error().message);
    }
    progress.step = "demodulating it";

    // tulma's engine over the recording, its pixels into the line finder (and the stream file).
    // The conversion's filter softens the subcarrier's upper sideband a little: the words of a
    // converted recording are sharpened where its stream is clean (at 30 dB, 48 kHz 0.9915 ->
    // 0.9932 against the truth, 11025 Hz 0.9901 -> 0.9912; at 20 dB 48 kHz 0.9902 -> 0.9914;
    // the noisier rows, where the line finder smooths, do not move). On the even stream of the
    // conversion's start values 0.1 is still the best: at 60 dB, 48 kHz, the resampler's window
    // on the engine's pixels gives 0.9975 unsharpened, 0.9988 at 0.1, 0.9973 at 0.2, and 0.15 at
    // 11025 Hz gains 0.0001 (bench/picture_ceiling.py).
    lines::LineFinderSettings finding;
    if (facts.converted) finding.sharpening = 0.1;
    // The lock on the first syncs holds up the engine's stream: it is shared by a few of the
    // processors this recording may use (more start more threads than they save).
    finding.threads = std::min(settings.pngThreads, kLockThreads);
    LineFinding lines(finding);
    lines.expect(input->expectedBytes());
    // The stream (and its file) stays the engine's; over the conversion's own run the line
    // finder takes its pixels made again from the samples before their rounding, or, where
    // the recording keeps none, the engine's with the block ends mended.
    const bool conversionRun = facts.converted && run.coarseTiming == 0 && run.fineTiming == 0 &&
                               run.evenAdjust == 1 && run.oddAdjust == 1;
    std::optional<FinePixels> fine;
    if (conversionRun && run.zeroCentered == 0) { // with /Z the engine reads other samples
        fine.emplace(run.scale, run.invert != 0, sample_formats::kFixedBlockSamples);
        if (!input->sendUnroundedTo(&*fine)) fine.reset();
    }
    BlockEndMending mending(conversionRun && !fine ? sample_formats::kFixedBlockSamples : 0);
    const BlockEndMending::Onward toLines = [&](std::span<const uint8_t> mended) {
        lines.push(mended);
    };
    StreamTallies tallies;
    PixelSink sink([&](std::span<const uint8_t> pixels) {
        mending.push(fine ? fine->next(pixels.size()) : pixels, toLines);
        tallies.pixels.add(pixels);
        return !outputs.stream || outputs.stream->write(pixels).has_value();
    });
    const std::size_t header = facts.converted ? 0 : static_cast<std::size_t>(run.headerLength);
    TalliedSource tallied(*input, tallies.samples, recordingBytes ? &progress.bytesRead : nullptr);
    EngineInput engineInput(tallied, facts.engineKind, header,
                            run.zeroCentered ? kZeroCentredMidLevel : kMidLevel);
    if (!recordingBytes) engineInput.countInto(&progress.bytesRead);
    Demodulated done{runEngine(engineInput, !facts.converted, run, sink)};
    // The engine's stream is whole: the finder takes its last pixels (the last block end
    // mended) and finds its last lines in its own thread, while the recording is let go here.
    mending.finish(toLines);
    lines.close();
    facts = input->facts(); // as the whole recording left them (a baseband's carrier)
    const EngineOutcome& engine = done.engine;
    if (!engine.headerRead) {
        return failure(FailureKind::TooShort, "cannot read " + name + ": it is shorter than its " +
                                                  std::to_string(run.headerLength) +
                                                  "-byte header");
    }
    if (engine.loop.end == LoopEnd::ReadFailed)
        return failure(FailureKind::Unreadable,
                       "cannot read " + name + ": " + input->readFailure());
    if (engine.imageWriteFailed) {
        // The sink fails only when the stream file does.
        return failure(FailureKind::Unwritable,
                       outputs.stream ? describeOutputError(job.stream, outputs.stream->error())
                                      : "the engine's stream was lost");
    }
    if (sink.handedOn() == 0 && !endedAtRecordingEnd(engine.loop))
        return failure(FailureKind::Failed, engineStopMessage(name, engine));
    if (outputs.stream && !outputs.stream->commit()) {
        return failure(FailureKind::Unwritable,
                       describeOutputError(job.stream, outputs.stream->error()));
    }
    done.pixels = sink.handedOn();
    // A conversion gives 9600 samples a second; a file the engine reads says its own rate.
    const double samplesRate =
        facts.converted ? apt::kSampleRate : facts.statedRate.value_or(apt::kSampleRate);
    done.seconds = static_cast<double>(engineInput.samples()) / samplesRate;
    // The recording and its held signal are let go before the picture is made: the engine is
    // done with them. Their memory goes back in a thread of its own, beside the lines' end and
    // the products.
    const std::optional<std::string> shortfall = input->shortfall();
    const LetGo<RecordingInput> recordingGone(std::move(input));

    // The lines, the picture and its products.
    progress.step = "finding its lines";
    FoundLines found = lines.finish();
    const LineReport& lineReport = found.report;
    if (lineReport.failure != LineFailure::None) {
        return failure(lineReport.failure == LineFailure::TooShort ? FailureKind::TooShort
                                                                   : FailureKind::NoSignal,
                       linesFailureMessage(name, lineReport, facts, run, done.seconds, tallies));
    }
    // Where the pass lies, from the picture as received: a northbound one is turned by default.
    products::ProductSettings productSettings = settings.products;
    std::optional<geography::PictureGeography> geography;
    if (settings.geography.wanted()) {
        progress.step = "finding where the pass lies";
        geography::PictureQuestion question;
        if (settings.products.satellite)
            question.satellite = products::satelliteNumber(*settings.products.satellite);
        question.recording = job.recording;
        question.durationSeconds = done.seconds;
        question.firstLineSeconds =
            lineReport.course.period > 0
                ? lineReport.course.offset / lineReport.course.period / apt::kLinesPerSecond
                : 0.0;
        question.centreFrequency = facts.centreFrequency;
        question.carrierOffset = facts.carrierOffset;
        question.centreFrom = facts.centreFrom;
        if (facts.startMilliseconds) {
            question.recordedStart =
                orbit::UtcTime{static_cast<double>(*facts.startMilliseconds) / 1000.0};
            question.startFrom = facts.startFrom;
        }
        auto located = geography::locatePicture(question, settings.geography, found.words);
        if (!located)
            return failure(FailureKind::NoLocation, name + ": " + located.error().message);
        geography = std::move(*located);
        productSettings.orientation =
            geography::orientationFor(*geography, settings.geography, productSettings.orientation);
        geography::datePass(*geography, productSettings);
        if (!productSettings.satellite)
            productSettings.satellite = products::satelliteOfNumber(geography->satellite);
    }
    progress.step = "making its picture";
    auto madeOrNot = products::makeProducts(std::move(found.words), productSettings);
    if (!madeOrNot) return failure(FailureKind::NoProduct, name + ": " + madeOrNot.error().message);
    products::PictureProducts& made = *madeOrNot;
    if (geography) {
        std::vector<std::string> given(inputs.begin(), inputs.end());
        // On a map the overlay is drawn in the projection, not on the picture.
        geography::GeographySettings onPicture = settings.geography;
        if (settings.map) onPicture.map = false;
        if (auto finished = geography::finishPicture(made, productSettings, *geography, onPicture,
                                                     given, geography->report);
            !finished) {
            return failure(FailureKind::NoLocation, name + ": " + finished.error().message);
        }
    }
    std::shared_ptr<const maps::PassLayer> layer;
    if (settings.composeGrid && geography) {
        // The composite is written when every pass is in: this one goes back as its layer.
        const bool values = maps::isGeoTiffName(settings.compose);
        auto made_layer =
            maps::layerOf(geography->pass, *settings.composeGrid,
                          passSourceOf(made, productSettings, geography->pass, settings, values));
        if (!made_layer.has_value())
            return failure(FailureKind::NoLocation, name + ": " + made_layer.error().message);
        layer = std::make_shared<const maps::PassLayer>(std::move(*made_layer));
    }
    std::optional<ProjectedFiles> map;
    if (settings.map && geography && !settings.composeGrid) {
        progress.step = "laying it on its map";
        auto projected = projectedFiles(made, productSettings, geography->pass, settings,
                                        maps::isGeoTiffName(job.picture));
        if (!projected.has_value())
            return failure(FailureKind::NoLocation, name + ": " + projected.error());
        map = std::move(*projected);
        geography->report.push_back(map->report);
    }
    if (!layer) {
        progress.step = "writing its picture";
        if (auto written =
                writePicture(job, made, map ? &*map : nullptr, settings.pngThreads, outputs);
            !written) {
            return failure(FailureKind::Unwritable, written.error().message);
        }
    }

    DecodeOutcome outcome;
    outcome.succeeded = true;
    std::string& report = outcome.report;
    auto line = [&](const std::string& text) { report += "  " + text + "\n"; };
    report = name + ":\n";
    line(inputLine(facts, done.seconds));
    if (!facts.carrier.empty()) line("carrier: " + facts.carrier);
    if (shortfall) line("note: " + *shortfall);
    line(engineLine(facts));
    if (!endedAtRecordingEnd(engine.loop)) {
        line("note: tulma's engine stopped before the end of the file: \"" +
             loopEndMessage(engine.loop) + "\"");
    }
    RecordingRecord& record = outcome.record;
    record.status = RecordingRecord::Status::Decoded;
    record.format = facts.format;
    record.channels = facts.channels;
    record.channelUse = facts.channelUse;
    record.takenRate = facts.takenRate;
    record.statedRate = facts.statedRate;
    record.statedBy = facts.statedBy;
    record.seconds = done.seconds;
    record.lines = lineReport.lines;
    record.synced = lineReport.found;
    record.linePeriod = lineReport.course.period;
    record.impliedRate = impliedSampleRate(facts, lineReport.course.period, run);
    const engine_runs::TimingSuggestion suggestion = engine_runs::suggestTiming(
        lineReport.course.period, TimingFactors{run.coarseTiming, run.fineTiming});
    record.suggestedCoarse = suggestion.factors.coarseTiming;
    record.suggestedFine = suggestion.factors.fineTiming;
    record.suggestedPeriod = suggestion.period;
    record.width = map ? map->width : made.width();
    record.height = map ? map->height : made.height();
    if (!job.picture.empty()) record.files.emplace_back("picture", job.picture);
    if (outputs.world) record.files.emplace_back("world", job.world);
    if (outputs.table) record.files.emplace_back("temperatures", job.temperatures);
    if (outputs.stream) record.files.emplace_back("stream", job.stream);
    record.streamPixels = done.pixels;
    record.lineNotes = lineReportLines(lineReport, run, facts);
    record.productNotes = made.report;
    record.productFacts = made.facts;
    if (geography) {
        record.geographyNotes = geography->report;
        record.satellite = geography->satellite;
        record.pass = passOf(*geography);
    }

    // The rest of the text report, from the record that the JSON report is made of.
    for (const std::string& text : record.lineNotes) line(text);
    line(sampleRateLine(facts, record.impliedRate, lineReport));
    for (const std::string& text : record.productNotes) line(text);
    for (const std::string& text : record.geographyNotes) line(text);
    const std::string size = std::to_string(record.width) + " x " + std::to_string(record.height);
    if (layer) {
        line("composite: " + std::to_string(layer->window.width) + " x " +
             std::to_string(layer->window.height) + " cells of the map at column " +
             std::to_string(layer->left) + ", row " + std::to_string(layer->top));
    }
    for (const auto& [role, file] : record.files) {
        if (role == "picture") line("picture: " + outputName(file) + ", " + size);
        if (role == "world") line("world file: " + file);
        if (role == "temperatures") line("temperatures: " + outputName(file));
        if (role == "stream")
            line("stream: " + file + ", " + std::to_string(record.streamPixels) + " pixels");
    }
    outcome.layer = std::move(layer);
    outcome.summary =
        size + ", sync on " + formatted("%.1f", 100.0 * record.syncShare()) + " % of the lines";
    return outcome;
}

} // namespace decode

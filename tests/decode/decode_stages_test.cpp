// tulma-decode's stages: what the command line makes of its arguments, where the outputs go,
// and tulma's engine as tulma-decode runs it in process (every sample demodulated, the stream
// cut where the recording ends), and the report's verdict on the sample rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "audio/filter_kernel.h"
#include "decode/block_end_mending.h"
#include "decode/byte_tally.h"
#include "decode/compose_budget.h"
#include "decode/composite_output.h"
#include "decode/decode_command_line.h"
#include "decode/decode_report.h"
#include "decode/engine_run.h"
#include "decode/engine_settings.h"
#include "decode/fine_pixels.h"
#include "decode/job_plan.h"
#include "decode/let_go.h"
#include "decode/line_finding.h"
#include "decode/parallel_decode.h"
#include "decode/recording_input.h"
#include "testkit/recordings.h"
#include "tests/support/temp_folder.h"

using audio::ChannelChoice;
using images::GreyPicture;
using lines::FoundLine;
using lines::LineFailure;
using lines::LineFinder;
using lines::LineReport;
using lines::LineSink;
using lines::Repeat;

using decode::BlockEndMending;
using decode::ByteSource;
using decode::ByteTally;
using decode::checkTulmaOptions;
using decode::CompositeError;
using decode::compositeNames;
using decode::CompositeOverlay;
using decode::decodeAll;
using decode::DecodeOptionsError;
using decode::DecodeOutcome;
using decode::DecodeSettings;
using decode::EngineInput;
using decode::EngineOutcome;
using decode::engineSettingsFor;
using decode::FinePixels;
using decode::FoundLines;
using decode::InputFacts;
using decode::LineFinding;
using decode::linesFailureMessage;
using decode::passesInFlight;
using decode::PixelSink;
using decode::planJobs;
using decode::readDecodeCommandLine;
using decode::RecordingInput;
using decode::RecordingInputError;
using decode::RecordingJob;
using decode::runEngine;
using decode::RunProgress;
using decode::sampleRateLine;
using decode::StreamTallies;
using decode::TulmaOptionsError;
using decode::writeComposite;

using startup::ToolRequest;

namespace {

using recordings::Bytes;

struct Read {
    bool ok = false;
    DecodeSettings settings;
    std::string error;
    std::optional<DecodeOptionsError::Kind> kind; // of a refusal
};

Read readArguments(const std::vector<std::string>& words) {
    std::vector<std::string_view> views(words.begin(), words.end());
    Read read;
    auto request = readDecodeCommandLine(read.settings, views);
    read.ok = request.has_value() && *request == ToolRequest::Run;
    if (!request) {
        read.error = request.error().message;
        read.kind = request.error().kind;
    }
    return read;
}

TEST(DecodeCommandLine, TellsRecordingsFromTulmasOptions) {
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> recordings;
        std::vector<std::string> tulmaOptions;
    } cases[] = {
        {{"pass.wav", "/C+0", "/s300", "/I"}, {"pass.wav"}, {"/C+0", "/s300", "/I"}},
        {{"/C+0", "/home/me/pass.wav", "rec.flac"}, {"/home/me/pass.wav", "rec.flac"}, {"/C+0"}},
        {{"//Ceres.wav"}, {"//Ceres.wav"}, {}},           // a recording in the root folder
        {{"a.wav", "--", "/C+0"}, {"a.wav", "/C+0"}, {}}, // after --, every argument is a recording
        {{"-", "-o", "x.png"}, {"-"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        Read read = readArguments(c.arguments);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.settings.recordings, c.recordings);
        EXPECT_EQ(read.settings.tulmaOptions, c.tulmaOptions);
    }
}

TEST(DecodeCommandLine, ReadsItsOptions) {
    Read read = readArguments({"-j4", "-q", "--channel", "left", "--channel-image=b", "--rate",
                               "11025", "--raw", "--output-dir", "out", "a.flac", "b.mp3"});
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.settings.jobs, 4u);
    EXPECT_TRUE(read.settings.quiet);
    EXPECT_EQ(read.settings.channel, ChannelChoice::Left);
    EXPECT_EQ(read.settings.products.half, products::PictureHalf::B);
    EXPECT_EQ(read.settings.sampleRate, 11025.0);
    EXPECT_TRUE(read.settings.raw);
    EXPECT_EQ(read.settings.outputFolder, "out");
    EXPECT_TRUE(read.settings.products.normalize) << "the contrast is always taken";
}

TEST(DecodeCommandLine, RefusesWhatCannotBeDoneWithItsReason) {
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{}, "no recording given"},
        {{"-o", "x.png", "a.wav", "b.wav"}, "-o names the picture of one recording"},
        {{"-o", "x.png", "--output-dir", "d", "a.wav"}, "-o and --output-dir do not go together"},
        {{"-"}, "a recording from standard input needs -o FILE"},
        {{"--raw", "-o", "-", "a.wav"}, "--raw writes the stream beside the picture"},
        {{"--channel", "middle", "a.wav"}, "bad value for --channel: 'middle'"},
        {{"--channel-image", "c", "a.wav"}, "bad value for --channel-image: 'c'"},
        {{"-j", "0", "a.wav"}, "bad value for --jobs: '0'"},
        {{"--rate", "fast", "a.wav"}, "bad value for --rate: 'fast'"},
        {{"--bogus", "a.wav"}, "unknown option --bogus"},
        {{"-o"}, "-o needs a value"},
        {{"/E+300", "a.wav"},
         "bad tulma options /E+300: tulma says \"Invalid command line option: e.\""},
        {{"/C-1", "a.wav"}, "/C-1 drops every sample pair"},
        {{"/C+1", "a.wav"}, "bad tulma options /C+1: /C+1 repeats one pixel for ever"},
        {{"/C+0", "/F+1", "a.wav"}, "bad tulma options /C+0 /F+1: /F+1 repeats one pixel for ever"},
        // An option that tulma refuses for a reason of its own is told by that reason.
        {{"/E+300", "/C+1", "a.wav"}, "tulma says \"Invalid command line option: e.\""},
        {{"--rate", "999", "a.wav"},
         "bad value for --rate: '999' (1000 to 10000000 samples a second)"},
        {{"--rate", "10000001", "a.wav"}, "bad value for --rate: '10000001'"},
        {{"/Ceres.wav", "a.wav"},
         "bad tulma options /Ceres.wav"}, // a recording in / that looks like /C
        {{"/Ceres.wav"},
         "no recording given: /Ceres.wav is taken for one of tulma's options (name a recording in "
         "the root folder as //NAME, or after --)"},
        {{"--product", "temperature", "a.wav"}, "needs --satellite 15, 18 or 19"},
        {{"--temperature-csv", "t.csv", "--satellite", "19", "a.wav", "b.wav"},
         "--temperature-csv names the table of one recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Read read = readArguments(c.arguments);
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
    }
    // Each kind of refusal, as a caller can test it.
    using Kind = DecodeOptionsError::Kind;
    const std::pair<std::vector<std::string>, Kind> kinds[] = {
        {{}, Kind::Names},
        {{"-o", "x.png", "a.wav", "b.wav"}, Kind::Names},
        {{"-"}, Kind::Names},
        {{"-j", "0", "a.wav"}, Kind::BadValue},
        {{"--iq", "s7", "a.wav"}, Kind::BadValue},
        {{"--bogus", "a.wav"}, Kind::BadOption},
        {{"--product", "temperature", "a.wav"}, Kind::BadOption},
        {{"-o", "x.png", "--output-dir", "d", "a.wav"}, Kind::Conflict},
        {{"--area", "0,0,10,10", "a.wav"}, Kind::Conflict},
        {{"/E+300", "a.wav"}, Kind::TulmaOptions},
        {{"/C+1", "a.wav"}, Kind::TulmaOptions},
    };
    for (const auto& [arguments, kind] : kinds) {
        SCOPED_TRACE(arguments.empty() ? std::string("(none)") : arguments.front());
        Read read = readArguments(arguments);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.kind, kind) << read.error;
    }
}

TEST(DecodePlan, PutsEachPictureWhereItBelongs) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "out");
    const std::string out = (folder / "out").string();
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> pictures; // or, when it starts with "error:", the reason
        std::vector<std::string> streams = {};
    } cases[] = {
        {{"rec/pass.flac", "old.voc.mp3", "plain"}, {"rec/pass.png", "old.voc.png", "plain.png"}},
        {{"-o", "picture.png", "pass.wav"}, {"picture.png"}},
        {{"--output-dir", out, "x/a.wav", "y/b.flac"}, {out + "/a.png", out + "/b.png"}},
        {{"--raw", "pass.flac"}, {"pass.png"}, {"pass.img"}},
        {{"--output-dir", out, "x/a.wav", "y/a.wav"},
         {"error: x/a.wav and y/a.wav would both give"}},
        {{"a.wav", "a.flac"}, {"error: a.wav and a.flac would both give a.png"}},
        {{"a.wav", "a.png"},
         {"error: the output a.png of a.wav would replace the recording a.png"}},
        {{"--output-dir", out + "/missing", "a.wav"},
         {"error: cannot write into the output folder"}},
        {{"--output-dir", (folder / "out").string() + "/../out/../nothing", "a.wav"},
         {"error: No such file or directory (make it first, or name another)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Read read = readArguments(c.arguments);
        ASSERT_TRUE(read.ok) << read.error;
        auto planned = planJobs(read.settings);
        if (c.pictures.front().starts_with("error: ")) {
            ASSERT_FALSE(planned.has_value());
            EXPECT_NE(planned.error().message.find(c.pictures.front().substr(7)), std::string::npos)
                << planned.error().message;
            continue;
        }
        ASSERT_TRUE(planned.has_value()) << planned.error().message;
        const std::vector<RecordingJob>& jobs = *planned;
        ASSERT_EQ(jobs.size(), c.pictures.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].picture, c.pictures[i]);
            EXPECT_EQ(jobs[i].stream, i < c.streams.size() ? c.streams[i] : "");
        }
    }
}

// A composite's passes in flight: the budget less the program and the composite's cells (10
// bytes a cell), 40 MiB a pass; at least one, however large the map, and never more than the
// threads. The figures are worked out by hand.
TEST(DecodeCompose, DecodesAtOnceThePassesItsMemoryHoldsAndNoMoreThanTheThreads) {
    struct Case {
        int width, height;
        unsigned threads;
        int64_t budgetMiB;
        unsigned passes;
    };
    const Case cases[] = {
        {100, 100, 15, 512, 12},  // (512 - 24 - 0.1) / 40
        {100, 100, 4, 512, 4},    // -j 4
        {100, 100, 0, 512, 1},    // no thread asked: one
        {3720, 3720, 15, 512, 8}, // 132 MiB of composite: (512 - 24 - 132) / 40
        {3720, 3720, 2, 512, 2},
        {8000, 8000, 15, 512, 1},   // 610 MiB of composite: more than the budget
        {16384, 16384, 15, 512, 1}, // the largest map
        {3720, 3720, 64, 4096, 64}, // a larger budget: the threads bound it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", -j " +
                     std::to_string(c.threads));
        maps::MapGrid grid;
        grid.width = c.width;
        grid.height = c.height;
        EXPECT_EQ(passesInFlight(grid, c.threads, c.budgetMiB << 20), c.passes);
    }
}

// A caller whose callback throws (a report that cannot be printed, memory that ran out) gets
// the exception, and every thread is joined first: none is left to end the process.
TEST(DecodeParallel, ACallbackThatThrowsLeavesNoThreadRunning) {
    TempFolder folder;
    std::vector<RecordingJob> jobs;
    for (int i = 0; i < 12; ++i) {
        RecordingJob job;
        job.recording = (folder / ("missing" + std::to_string(i) + ".wav")).string();
        job.picture = (folder / ("missing" + std::to_string(i) + ".png")).string();
        jobs.push_back(job);
    }
    DecodeSettings settings;
    for (unsigned parallel : {1u, 4u}) {
        SCOPED_TRACE(parallel);
        std::size_t told = 0;
        auto throwing = [&](const RecordingJob&, const DecodeOutcome& outcome, const RunProgress&) {
            EXPECT_FALSE(outcome.succeeded);
            if (++told == 2) throw std::runtime_error("the report could not be printed");
        };
        EXPECT_THROW(decodeAll(jobs, settings, parallel, throwing, [](const RunProgress&) {}),
                     std::runtime_error);
        EXPECT_EQ(told, 2u);
    }
}

// The bytes of a recording file, as the engine's source.
class BytesSource final : public ByteSource {
public:
    explicit BytesSource(Bytes bytes) : bytes_(std::move(bytes)) {}
    ByteStream::ReadResult readSome(uint8_t* into, std::size_t size) override {
        std::size_t count = std::min(size, bytes_.size() - at_);
        std::memcpy(into, bytes_.data() + at_, count);
        at_ += count;
        return {count, false};
    }

private:
    Bytes bytes_;
    std::size_t at_ = 0;
};

struct EngineStream {
    Bytes pixels;
    EngineOutcome outcome;
    int64_t samples = 0;
};

// The engine's settings for a recording of `kind` with options it takes.
DemodSettings settingsFor(FileKind kind, const std::vector<std::string>& options) {
    auto settings = engineSettingsFor(kind, options);
    EXPECT_TRUE(settings.has_value()) << settings.error().message;
    return settings.value_or(DemodSettings{});
}

EngineStream demodulate(const Bytes& file, FileKind kind, const std::vector<std::string>& options) {
    const DemodSettings settings = settingsFor(kind, options);
    BytesSource source(file);
    EngineInput input(source, kind, static_cast<std::size_t>(settings.headerLength),
                      settings.zeroCentered ? 0 : 128);
    EngineStream stream;
    PixelSink sink([&](std::span<const uint8_t> pixels) {
        stream.pixels.insert(stream.pixels.end(), pixels.begin(), pixels.end());
        return true;
    });
    stream.outcome = runEngine(input, true, settings, sink);
    stream.samples = input.samples();
    return stream;
}

Bytes withMidLevel(Bytes samples, std::size_t length, uint8_t level = 128) {
    samples.resize(length, level);
    return samples;
}

Bytes withoutLast(Bytes bytes, std::size_t count) {
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(std::min(count, bytes.size())),
                bytes.end());
    return bytes;
}

TEST(DecodeEngine, DemodulatesEverySampleAndEndsWhereTheRecordingDoes) {
    constexpr std::size_t kBlock = 32768;
    const Bytes samples = recordings::noiseSamples(2 * kBlock + 1000);
    const Bytes twoBlocks(samples.begin(), samples.begin() + 2 * kBlock);
    const struct {
        std::string name;
        FileKind kind;
        std::vector<std::string> options;
        Bytes file;        // a recording that ends inside a block
        Bytes wholeBlocks; // the same without that block: what tulma demodulates of it
        Bytes completed;   // the same with that block completed by hand
        std::size_t tail;  // the recording's samples in the last block
        uint8_t level = 128;
    } cases[] = {
        {".bin",
         FileKind::Bin,
         {"/C+0"},
         samples,
         twoBlocks,
         withMidLevel(samples, 3 * kBlock),
         1000},
        {".bin, zero-centred",
         FileKind::Bin,
         {"/C+0", "/Z"},
         samples,
         twoBlocks,
         withMidLevel(samples, 3 * kBlock, 0),
         1000,
         0},
        {".wav",
         FileKind::Wav,
         {"/C+0"},
         recordings::wavFile(samples),
         recordings::wavFile(twoBlocks),
         recordings::wavFile(withMidLevel(samples, 3 * kBlock)),
         1000},
        {".voc, its last block cut",
         FileKind::Voc,
         {"/C+0"},
         withoutLast(recordings::vocFile(
                         {Bytes(samples.begin(), samples.begin() + 5000), Bytes(3000, 90)}, false),
                     2000),
         recordings::vocFile({Bytes(samples.begin(), samples.begin() + 5000)}, false),
         recordings::vocFile(
             {Bytes(samples.begin(), samples.begin() + 5000), withMidLevel(Bytes(1000, 90), 3000)},
             false),
         1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineStream cut = demodulate(c.file, c.kind, c.options);
        EngineStream tulmas = demodulate(c.wholeBlocks, c.kind, c.options);
        EngineStream completed = demodulate(c.completed, c.kind, c.options);
        EXPECT_TRUE(endedAtRecordingEnd(cut.outcome.loop));
        // What tulma gives comes first, unchanged; then the last block, as the completed file
        // gives it, up to the recording's end: with /C+0 one pixel for each of its samples.
        ASSERT_EQ(cut.pixels.size(), tulmas.pixels.size() + c.tail);
        EXPECT_TRUE(std::equal(tulmas.pixels.begin(), tulmas.pixels.end(), cut.pixels.begin()));
        ASSERT_GE(completed.pixels.size(), cut.pixels.size());
        EXPECT_TRUE(std::equal(cut.pixels.begin(), cut.pixels.end(), completed.pixels.begin()));
        EXPECT_EQ(static_cast<std::size_t>(cut.samples), tulmas.samples + c.tail)
            << "the completion is no sample";
    }
}

TEST(DecodeEngine, ARecordingOfWholeBlocksGivesTulmasStreamExactly) {
    const Bytes samples = recordings::noiseSamples(3 * 32768, 7);
    for (const auto& options :
         {std::vector<std::string>{}, {"/C+5", "/F-7000", "/S400", "/I"}, {"/E+3", "/O-2"}}) {
        EngineStream whole = demodulate(samples, FileKind::Bin, options);
        EngineStream longer = demodulate(recordings::concat(samples, {1}), FileKind::Bin, options);
        // One more sample is a block of one sample and 32767 of completion: a share of a pixel.
        EXPECT_LE(longer.pixels.size() - whole.pixels.size(), 1u);
        EXPECT_TRUE(std::equal(whole.pixels.begin(), whole.pixels.end(), longer.pixels.begin()));
    }
}

// Over tulma-decode's own conversion the engine starts from /E+1 /O+1 /C+0 /F+0: a pixel for
// every sample. A tone of one amplitude at a quarter cycle a sample (the 2400 Hz subcarrier at
// 9600 Hz) then gives one level everywhere but at the two pixels of each block end, which pair
// samples that are not a quarter cycle apart; mended, they are at that level too, and nothing
// else has moved, however the stream is cut.
TEST(DecodeEngine, TheConversionsRunGivesAPixelASampleAndItsBlockEndsAreMended) {
    const std::vector<std::string> conversion{"/E+1", "/O+1", "/C+0", "/F+0"};
    auto start = engineSettingsFor(FileKind::Wav, {}, decode::StartValues::OfConversion);
    ASSERT_TRUE(start.has_value());
    const DemodSettings given = settingsFor(FileKind::Wav, conversion);
    EXPECT_EQ(start->evenAdjust, given.evenAdjust);
    EXPECT_EQ(start->oddAdjust, given.oddAdjust);
    EXPECT_EQ(start->coarseTiming, given.coarseTiming);
    EXPECT_EQ(start->fineTiming, given.fineTiming);

    constexpr std::size_t kBlock = 32768;
    Bytes tone(3 * kBlock);
    for (std::size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<uint8_t>(
            std::lround(128 + 100 * std::sin(std::numbers::pi / 2 * static_cast<double>(n) + 0.4)));
    EngineStream stream = demodulate(tone, FileKind::Bin, conversion);
    ASSERT_EQ(stream.pixels.size(), tone.size());
    Bytes sorted = stream.pixels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int level = sorted[sorted.size() / 2];
    // The level of a distance of 100 from the centre: 100 / (128 sqrt 2) of the scale.
    EXPECT_NEAR(level, 100.0 / (128 * std::sqrt(2.0)) * given.scale, 1.0);
    auto isEnd = [&](std::size_t i) { return i % kBlock == kBlock - 1 || i % kBlock == 0; };
    for (std::size_t i = 1; i < stream.pixels.size(); ++i) {
        if (isEnd(i)) continue;
        ASSERT_NEAR(stream.pixels[i], level, 1) << "pixel " << i;
    }
    for (std::size_t i : {kBlock - 1, kBlock, 2 * kBlock - 1, 2 * kBlock})
        EXPECT_GT(std::abs(stream.pixels[i] - level), 10) << "pixel " << i;

    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1000},
                              std::size_t{kBlock}, stream.pixels.size()}) {
        SCOPED_TRACE(piece);
        BlockEndMending mending(static_cast<long>(kBlock));
        Bytes mended;
        const BlockEndMending::Onward keep = [&](std::span<const uint8_t> p) {
            mended.insert(mended.end(), p.begin(), p.end());
        };
        for (std::size_t at = 0; at < stream.pixels.size(); at += piece) {
            mending.push(std::span<const uint8_t>(stream.pixels)
                             .subspan(at, std::min(piece, stream.pixels.size() - at)),
                         keep);
        }
        mending.finish(keep);
        ASSERT_EQ(mended.size(), stream.pixels.size());
        // The stream's last pixel, with none after it, is left as it is.
        EXPECT_EQ(mended.back(), stream.pixels.back());
        for (std::size_t i = 1; i + 1 < mended.size(); ++i) {
            if (isEnd(i))
                ASSERT_NEAR(mended[i], level, 1) << "pixel " << i;
            else
                ASSERT_EQ(mended[i], stream.pixels[i]) << "pixel " << i;
        }
    }
}

// The pixels made again from the samples before their rounding, asked for a piece at a time with
// the samples a block and a piece ahead of them, as the engine reads a block before its pixels.
std::vector<uint8_t> finePixelsOf(const std::vector<float>& samples, std::size_t samplePiece,
                                  std::size_t pixelPiece, std::size_t pixels, int scale = 255,
                                  bool invert = false) {
    FinePixels fine(scale, invert, 32768);
    std::vector<uint8_t> made;
    std::size_t given = 0;
    while (made.size() < pixels) {
        while (given < samples.size() && given < made.size() + samplePiece + 32768) {
            const std::size_t count = std::min(samplePiece, samples.size() - given);
            fine.append(std::span<const float>(samples).subspan(given, count));
            given += count;
        }
        std::span<const uint8_t> next = fine.next(std::min(pixelPiece, pixels - made.size()));
        made.insert(made.end(), next.begin(), next.end());
    }
    return made;
}

// Given the 8-bit samples themselves they are the engine's pixels with the dither: each the
// engine's or a level above it, pixel for pixel, but at the two pixels of each block end, where
// they pair the samples on either side (at the level of those two). So the index of every pixel
// is the engine's, however the samples come and the pixels are asked for. (Each block's samples
// below and above the centre are the same swings in another order, so that its mean is the
// centre, as the engine's rounded mean is.)
TEST(FinePixels, AreTheEnginesPixelsOfItsOwnSamplesButAtTheBlockEnds) {
    constexpr std::size_t kBlock = 32768;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> swing(0, 127);
    Bytes noise(3 * kBlock);
    for (std::size_t block = 0; block < noise.size(); block += kBlock) {
        std::vector<int> up(kBlock / 2);
        for (int& d : up) d = swing(random);
        std::vector<int> down = up;
        std::shuffle(down.begin(), down.end(), random);
        for (std::size_t i = 0; i < kBlock / 2; ++i) {
            noise[block + 2 * i] = static_cast<uint8_t>(128 + up[i]);
            noise[block + 2 * i + 1] = static_cast<uint8_t>(128 - down[i]);
        }
    }
    const std::vector<std::string> conversion{"/E+1", "/O+1", "/C+0", "/F+0"};
    const std::vector<float> samples(noise.begin(), noise.end());
    for (const auto& options : {conversion, {"/E+1", "/O+1", "/C+0", "/F+0", "/S400", "/I"}}) {
        const DemodSettings settings = settingsFor(FileKind::Bin, options);
        const int up = settings.invert ? -1 : 1;
        EngineStream stream = demodulate(noise, FileKind::Bin, options);
        ASSERT_EQ(stream.pixels.size(), noise.size());
        std::vector<uint8_t> first;
        for (auto [samplePiece, pixelPiece] : {std::pair<std::size_t, std::size_t>{1, 1},
                                               {1000, 777},
                                               {kBlock, kBlock},
                                               {noise.size(), noise.size()}}) {
            SCOPED_TRACE(testing::Message() << samplePiece << " samples, " << pixelPiece
                                            << " pixels a piece, scale " << settings.scale);
            std::vector<uint8_t> fine =
                finePixelsOf(samples, samplePiece, pixelPiece, stream.pixels.size(), settings.scale,
                             settings.invert != 0);
            ASSERT_EQ(fine.size(), stream.pixels.size());
            if (first.empty()) first = fine;
            EXPECT_TRUE(fine == first) << "the pixels depend on how they were asked for";
            long above = 0, below = 0, unclipped = 0;
            for (std::size_t p = 1; p < fine.size(); ++p) {
                if (p % kBlock == 0 || p % kBlock == kBlock - 1) continue;
                const int step = (fine[p] - stream.pixels[p]) * up;
                ASSERT_TRUE(step >= -1 && step <= 1)
                    << "pixel " << p << ": " << int(fine[p]) << " against the engine's "
                    << int(stream.pixels[p]);
                above += step == 1;
                // Where the distance times the scale is a whole level (with /S400 one pair in a
                // thousand), the engine's table and a float may land on either side of it.
                below += step == -1;
                unclipped += (settings.invert ? 255 - stream.pixels[p] : stream.pixels[p]) < 255;
            }
            EXPECT_LE(below, static_cast<long>(fine.size() / 500));
            // The dither lifts a pixel a level as often as its fraction says: about half of them,
            // of those below the top.
            EXPECT_NEAR(static_cast<double>(above) / static_cast<double>(unclipped), 0.5, 0.05);
            for (std::size_t p : {kBlock - 1, kBlock, 2 * kBlock - 1, 2 * kBlock}) {
                const float a = samples[p - 1] - 128.0f, b = samples[p] - 128.0f;
                const double level = std::min(255.0, std::sqrt(a * a + b * b) * settings.scale /
                                                         (128 * std::sqrt(2.0)));
                const double expected = settings.invert ? 255 - level : level;
                EXPECT_NEAR(fine[p], expected, 1.0) << "pixel " << p;
            }
        }
    }
}

// What the fractions are for: a tone at a quarter cycle a sample whose amplitude lies between
// two 8-bit steps. Its pixels from the unrounded samples are its level, amplitude x scale /
// (128 sqrt 2), or the level above, as often as the level's fraction says: their mean is the
// level. The same tone rounded to 8 bits moves the distance of its samples from the centre, and
// so the mean of its pixels, by up to a level.
TEST(FinePixels, KeepTheLevelThatRoundedSamplesLose) {
    constexpr std::size_t kCount = 70000;
    int rounderLost = 0;
    for (double amplitude : {20.3, 57.71, 100.37, 126.9}) {
        for (double phase : {0.0, 0.4, 1.1}) {
            SCOPED_TRACE(testing::Message() << "amplitude " << amplitude << ", phase " << phase);
            std::vector<float> exact(kCount), rounded(kCount);
            for (std::size_t n = 0; n < kCount; ++n) {
                const double value =
                    128 +
                    amplitude * std::sin(std::numbers::pi / 2 * static_cast<double>(n) + phase);
                exact[n] = static_cast<float>(value);
                rounded[n] = static_cast<float>(std::lround(value));
            }
            const double level = amplitude * 255 / (128 * std::sqrt(2.0));
            auto meanOf = [](const std::vector<uint8_t>& pixels) {
                double sum = 0;
                for (std::size_t p = 1; p < pixels.size(); ++p) sum += pixels[p];
                return sum / static_cast<double>(pixels.size() - 1);
            };
            // A block holds whole cycles: its mean is the centre.
            const std::vector<uint8_t> fine = finePixelsOf(exact, 4096, 5000, kCount);
            for (std::size_t p = 1; p < kCount; ++p) {
                ASSERT_TRUE(fine[p] == std::floor(level) || fine[p] == std::floor(level) + 1)
                    << "pixel " << p << ": " << int(fine[p]);
            }
            EXPECT_NEAR(meanOf(fine), level, 0.02);
            const std::vector<uint8_t> coarse = finePixelsOf(rounded, 4096, 5000, kCount);
            rounderLost += std::abs(meanOf(coarse) - level) > 0.1;
        }
    }
    // The case tells the two apart: most of these tones lose their level to the rounding.
    EXPECT_GE(rounderLost, 6);
}

// The loop for the plain processor and AVX2's give the same pixels, wherever a piece starts in
// the dither and however many pixels it has: a pixel stays the same from one processor to the
// next.
TEST(FinePixels, ThePlainLoopAndAvx2sAreAlike) {
    if (!audio::processorHasAvx2()) GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937 random(9);
    std::uniform_real_distribution<float> sample(1.0f, 255.0f);
    std::vector<float> samples(5000);
    for (float& s : samples) s = sample(random);
    for (const auto& [count, first, centre, factor, invert] :
         {std::tuple<std::size_t, int64_t, float, float, bool>{4999, 0, 128.0f, 1.4087f, false},
          {1000, 4090, 127.3f, 1.4087f, false},
          {17, 123456789, 128.6f, 3.0f, true},
          {3, 7, 128.0f, 1.0f, false}}) {
        SCOPED_TRACE(testing::Message() << count << " pixels from " << first);
        std::vector<uint8_t> plain(count), avx2(count);
        decode::finePixelsPlain(samples.data(), count, centre, factor, invert, first, plain.data());
        decode::finePixelsAvx2(samples.data(), count, centre, factor, invert, first, avx2.data());
        EXPECT_TRUE(plain == avx2);
    }
}

// The kind alone gives the start values that tulma gives a recording named so; the options
// then mean what they mean to tulma, and what it refuses is told by its kind.
TEST(DecodeEngine, SettingsStartFromTheKindAndRefuseWhatTulmaRefuses) {
    const struct {
        FileKind kind;
        std::vector<std::string> options;
        int16_t even, odd, coarse;
        int32_t fine;
        int16_t headerLength;
    } good[] = {
        {FileKind::Voc, {}, 3, 2, -601, 0, 26},
        {FileKind::Wav, {}, 0, 0, -480, 0, 44},
        {FileKind::Bin, {}, 0, 0, -480, 0, 0},
        {FileKind::Voc, {"/C+0", "/F-99", "/E=-2"}, -2, 2, 0, -99, 26},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const DemodSettings settings = settingsFor(c.kind, c.options);
        EXPECT_EQ(settings.fileKind, c.kind);
        EXPECT_EQ(settings.evenAdjust, c.even);
        EXPECT_EQ(settings.oddAdjust, c.odd);
        EXPECT_EQ(settings.coarseTiming, c.coarse);
        EXPECT_EQ(settings.fineTiming, c.fine);
        EXPECT_EQ(settings.headerLength, c.headerLength);
    }
    using Kind = TulmaOptionsError::Kind;
    const struct {
        std::vector<std::string> options;
        Kind kind;
        std::string message;
    } bad[] = {
        {{"/Q"}, Kind::Refused, "tulma says \"Invalid command line option: q.\""},
        {{"/S+3"}, Kind::Refused, "tulma says \"Invalid command line option: s.\""},
        {{"/C+1"}, Kind::StuckFactor, "/C+1 repeats one pixel for ever"},
        {{"/C+0", "/F+1"}, Kind::StuckFactor, "/F+1 repeats one pixel for ever"},
        {{"/C+1", "/Q"}, Kind::StuckFactor, "/C+1 repeats one pixel for ever"},
        {{"/F-1"}, Kind::NoStream, "/F-1 drops every sample pair"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.options.front());
        auto settings = engineSettingsFor(FileKind::Wav, c.options);
        ASSERT_FALSE(settings.has_value());
        EXPECT_EQ(settings.error().kind, c.kind);
        EXPECT_NE(settings.error().message.find(c.message), std::string::npos)
            << settings.error().message;
        auto checked = checkTulmaOptions(c.options);
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().kind, c.kind);
    }
}

// A recording that cannot go to the engine is refused with the kind of its fault.
TEST(DecodeInput, RefusesWhatCannotBeOpenedWithItsKind) {
    TempFolder folder;
    folder.write("pass.bin", Bytes(9600, 128));
    folder.write("pass.wav", recordings::wavFile(Bytes(9600, 128)));
    folder.write("pass.txt", Bytes(100, 'x'));
    using Kind = RecordingInputError::Kind;
    DecodeSettings plain;
    DecodeSettings rate;
    rate.sampleRate = 11025;
    DecodeSettings iq;
    iq.iqRate = 250000;
    const struct {
        std::string name;
        const DecodeSettings& settings;
        Kind kind;
        std::string message;
    } cases[] = {
        {"missing.wav", plain, Kind::Unreadable, "cannot read "},
        {"pass.txt", plain, Kind::Unreadable, "cannot read "},
        {"pass.bin", rate, Kind::WrongRate, "--rate does not apply to "},
        {"pass.wav", iq, Kind::NotBaseband, " is no baseband recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        auto opened = RecordingInput::open(path, c.settings);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().kind, c.kind) << opened.error().message;
        EXPECT_NE(opened.error().message.find(c.message), std::string::npos)
            << opened.error().message;
        EXPECT_NE(opened.error().message.find(c.name), std::string::npos) << opened.error().message;
    }
    for (const std::string name : {"pass.bin", "pass.wav"}) {
        auto opened = RecordingInput::open((folder / name).string(), plain);
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        EXPECT_EQ((*opened)->facts().engineKind,
                  name == "pass.bin" ? FileKind::Bin : FileKind::Wav);
    }
}

TEST(DecodeEngine, TellsWhyItStopped) {
    const struct {
        std::string name;
        Bytes file;
        bool headerRead;
        bool normal;
        LoopEnd end;
        int blockType;
        std::string message;
    } cases[] = {
        {"a terminator of one byte", recordings::vocFile({Bytes(4000, 128)}), true, true,
         LoopEnd::EndOfInput, 0, ""},
        {"a terminator with bytes after it",
         recordings::concat(recordings::vocFile({Bytes(4000, 128)}), Bytes(8, 0)), true, true,
         LoopEnd::UnsupportedBlock, 0, "Block header ID 00 is not supported."},
        {"end of the file at a block head", recordings::vocFile({Bytes(4000, 128)}, false), true,
         true, LoopEnd::EndOfInput, 0, ""},
        {"a block of another type",
         recordings::concat(recordings::vocFile({Bytes(4000, 128)}, false),
                            recordings::vocBlockHead(2, 10)),
         true, false, LoopEnd::UnsupportedBlock, 2, "Block header ID 02 is not supported."},
        {"a block of a type above 9",
         recordings::concat(recordings::vocFile({Bytes(4000, 128)}, false),
                            recordings::vocBlockHead(0x1b, 10)),
         true, false, LoopEnd::UnsupportedBlock, 0x1b, "Block header ID 1B is not supported."},
        {"a block too big",
         recordings::concat(recordings::vocFile({}, false), recordings::vocBlockHead(1, 40000)),
         true, false, LoopEnd::BlockTooBig, 0, "Input file block size too big."},
        {"a block too short for /E",
         recordings::concat(recordings::vocFile({}, false), recordings::vocBlockHead(1, 3)), true,
         false, LoopEnd::BlockTooSmall, 0, "Input file block size too small."},
        {"shorter than the header", Bytes(20, 0), false, false, LoopEnd::EndOfInput, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineStream stream = demodulate(c.file, FileKind::Voc, {});
        EXPECT_EQ(stream.outcome.headerRead, c.headerRead);
        if (!c.headerRead) continue;
        EXPECT_EQ(endedAtRecordingEnd(stream.outcome.loop), c.normal);
        EXPECT_EQ(stream.outcome.loop.end, c.end);
        if (c.end == LoopEnd::UnsupportedBlock) {
            EXPECT_EQ(stream.outcome.loop.blockType, c.blockType);
        }
        EXPECT_EQ(loopEndMessage(stream.outcome.loop), c.message);
    }
}

InputFacts converted(double stated, std::string by = "the header") {
    InputFacts facts;
    facts.converted = true;
    facts.takenRate = stated;
    facts.statedRate = stated;
    facts.statedBy = std::move(by);
    return facts;
}

InputFacts fileOfKind(FileKind kind, std::optional<double> stated) {
    InputFacts facts;
    facts.engineKind = kind;
    facts.statedRate = stated;
    facts.statedBy = kind == FileKind::Voc ? "its time constant" : "the header";
    return facts;
}

LineReport syncsFound(long found, long lines) {
    LineReport report;
    report.found = found;
    report.lines = lines;
    return report;
}

TEST(DecodeReport, TellsAWrongSampleRateAndItsFix) {
    const LineReport clear = syncsFound(100, 100), unsure = syncsFound(30, 100);
    const struct {
        InputFacts facts;
        double implied;
        LineReport timing;
        std::string says;
    } cases[] = {
        {converted(48000), 48012.0, clear, "48012.0 Hz by the lines, as the header says"},
        {converted(48000), 44101.3, clear,
         "not the header's 48000 Hz: decode it again with --rate 44100"},
        {converted(44100, "--rate"), 48030.0, clear,
         "not the 44100 Hz of --rate: decode it again with --rate 48000"},
        {converted(11025), 12345.6, clear, "decode it again with --rate 12346"},
        {converted(48000), 44100.0, unsure,
         "(sync on fewer than half of the lines: this may be chance)"},
        {fileOfKind(FileKind::Wav, 9600), 11025.0, clear,
         "not the header's 9600 Hz: decode it again with --rate 11025"},
        {fileOfKind(FileKind::Bin, std::nullopt), 9615.4, clear, "as tulma takes it"},
        {fileOfKind(FileKind::Bin, std::nullopt), 11025.0, clear,
         "not the 9600 Hz that tulma takes: tulma's engine reads a .bin as it is: make a .wav of "
         "it at that rate"},
        {fileOfKind(FileKind::Voc, 9615.4), 9610.0, clear, "as its time constant says"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::string line = sampleRateLine(c.facts, c.implied, c.timing);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
    }
}

TEST(DecodeReport, NoSignalSaysWhatWasMeasuredAndWhatMayHelp) {
    const DemodSettings run = settingsFor(FileKind::Wav, {"/C+0"});
    LineReport repeating;
    repeating.failure = LineFailure::NoSync;
    // The lines of a 44100 Hz recording converted as 48000 Hz.
    repeating.repeat = Repeat{4410.0 * (32767.0 / 32768), 0.6};
    std::string message = linesFailureMessage("x.wav", repeating, converted(48000), run, 20);
    EXPECT_NE(message.find("no APT signal found in x.wav: the lines do not repeat twice a second "
                           "(measured 22050.0 "
                           "samples a line at the header's 48000 Hz, where APT lines take "
                           "24000.0); if it was made at "
                           "44100 Hz, decode it again with --rate 44100"),
              std::string::npos)
        << message;

    LineReport noise;
    noise.failure = LineFailure::NoPeriod;
    noise.repeat = Repeat{4123.4, 0.01}; // the best lag of noise: no repeat of its own
    message = linesFailureMessage("noise.wav", noise, converted(11025), run, 30);
    EXPECT_NE(
        message.find("nothing in it repeats near the length of a line at the header's 11025 Hz"),
        std::string::npos)
        << message;
}

// Streams that hold no lines for a reason of their own are told by that reason, whatever
// period the engine's blocks leave in them; the figures are worked out here from the tally.
TEST(DecodeReport, NoSignalNamesAFlatRecordingASaturatedStreamAndAnUnusableRate) {
    auto tallyOf = [](std::initializer_list<std::pair<uint8_t, int>> runs) {
        ByteTally tally;
        for (auto [value, count] : runs)
            tally.add(std::vector<uint8_t>(static_cast<std::size_t>(count), value));
        return tally;
    };
    // A repeat near the engine's own blocks, as a flat stream shows one: 1104.8 samples a line
    // at 11025 Hz.
    LineReport blocks;
    blocks.failure = LineFailure::NoPeriod;
    blocks.repeat = Repeat{4800.0 * 1104.8 / 5512.5, 0.9};
    LineReport rightPeriod = blocks;
    rightPeriod.repeat = Repeat{4800.0 * 5512.6 / 5512.5, 0.4};
    LineReport tinyPeriod = blocks;
    tinyPeriod.repeat = Repeat{4800.0 * 2.3 / 5512.5, 0.4};
    const StreamTallies lively{tallyOf({{90, 500}, {128, 500}, {170, 500}}),
                               tallyOf({{40, 300}, {200, 300}})};

    const DemodSettings plain = settingsFor(FileKind::Wav, {"/C+0"});
    const DemodSettings loud = settingsFor(FileKind::Wav, {"/C+0", "/S4095"});
    const DemodSettings zeroCentred = settingsFor(FileKind::Wav, {"/C+0", "/Z"});

    const struct {
        std::string name;
        InputFacts facts;
        LineReport report;
        DemodSettings run;
        StreamTallies tallies;
        std::string says;
        std::string never;
    } cases[] = {
        {"silence",
         converted(11025),
         blocks,
         plain,
         {tallyOf({{128, 220500}}), tallyOf({{128, 9000}})},
         "no APT signal found in x.wav: it is flat, 100.0 % of its samples being 128 after its "
         "conversion to 8 bits",
         "--rate"},
        // 995 of 1000 samples at one value, the rest a filter's start: still flat.
        {"a constant level",
         converted(48000),
         blocks,
         plain,
         {tallyOf({{246, 995}, {250, 5}}), tallyOf({{1, 10}})},
         "it is flat, 99.5 % of its samples being 246",
         "--rate"},
        {"a file of zeros as it is",
         fileOfKind(FileKind::Bin, std::nullopt),
         blocks,
         plain,
         {tallyOf({{0, 5000}}), tallyOf({{0, 900}})},
         "it is flat, 100.0 % of its samples being 0: silence",
         "conversion"},
        // 980 of 1000 is not flat enough to be called flat.
        {"nearly flat",
         converted(11025),
         blocks,
         plain,
         {tallyOf({{128, 980}, {140, 20}}), tallyOf({{40, 9}, {41, 1}})},
         "the lines do not repeat twice a second",
         "flat"},
        {"saturated by /S",
         converted(11025),
         blocks,
         loud,
         {lively.samples, tallyOf({{255, 998}, {3, 2}})},
         "tulma's engine saturated its stream at 255, 99.8 % of the pixels: /S4095 is too large "
         "(tulma's own is /S255)",
         "--rate"},
        {"saturated at black without /S",
         converted(11025),
         blocks,
         plain,
         {lively.samples, tallyOf({{0, 6}, {9, 4}})},
         "saturated its stream at 0, 60.0 % of the pixels",
         "/S"},
        {"a rate too low for the subcarrier", converted(4000), blocks, plain, lively,
         "at the header's 4000 Hz the 2400 Hz subcarrier cannot be carried, which takes 4800 Hz at "
         "the least",
         "1089"},
        {"--rate too low for the subcarrier", converted(4799, "--rate"), blocks, plain, lively,
         "at the 4799 Hz of --rate the 2400 Hz subcarrier cannot be carried", "decode it again"},
        // tulma's engine reads a .voc as it is: --rate does not apply to it.
        {"a .voc whose time constant is too slow", fileOfKind(FileKind::Voc, 4000), blocks, plain,
         lively,
         "at its time constant's 4000 Hz the 2400 Hz subcarrier cannot be carried, which takes "
         "4800 Hz at the "
         "least; if it was made at another rate, make a .wav of it at that rate (sox can) and "
         "decode that",
         "--rate"},
        {"the period right, the syncs missing", converted(11025), rightPeriod, plain, lively,
         "the lines repeat twice a second (measured 5512.", "do not repeat"},
        {"the period right, the syncs missing: the end", converted(11025), rightPeriod, plain,
         lively,
         " samples a line at the header's 11025 Hz, where APT lines take 5512.5), but too few of "
         "them show a sync",
         "/Z"},
        {"the same with /Z", converted(11025), rightPeriod, zeroCentred, lively,
         "but too few of them show a sync; /Z takes the samples as centred on 0, and this stream's "
         "are centred on 128",
         "do not repeat"},
        // 2.3 samples a line would be 5 Hz, and 1104.8 would be 2210 Hz: no rate that carries APT.
        {"a period no rate gives", converted(11025), tinyPeriod, plain, lively,
         "no rate that can carry APT (4800 Hz to 10000000 Hz) gives such lines", "--rate 5"},
        {"a period of the engine's blocks", converted(11025), blocks, plain, lively,
         "(measured 1104.8 samples a line", "--rate 2210"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = linesFailureMessage("x.wav", c.report, c.facts, c.run, 20, c.tallies);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(message.find(c.never), std::string::npos) << message;
    }
    // A sample rate line never suggests a rate that --rate would refuse.
    std::string line = sampleRateLine(converted(11025), 2210.0, syncsFound(100, 100));
    EXPECT_NE(line.find("no rate that can carry APT gives such lines"), std::string::npos) << line;
    EXPECT_EQ(line.find("--rate"), std::string::npos) << line;
}

// The tally counts each byte value, as a plain count of the bytes gives it, however the bytes
// come in pieces (of lengths that are no multiple of four among them); its commonest value is
// the least of those that come most often.
TEST(ByteTally, CountsEveryValueWhateverThePieces) {
    std::mt19937 random(11);
    Bytes bytes(10007);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random() % 7 == 0 ? 200 : 90 + random() % 5);
    std::fill(bytes.begin() + 3000, bytes.begin() + 4001, uint8_t{17}); // a run of one value
    ByteTally tally;
    const std::size_t pieces[] = {1, 3, 4, 5, 1000, 2, 7};
    for (std::size_t at = 0, k = 0; at < bytes.size(); ++k) {
        const std::size_t size = std::min(pieces[k % std::size(pieces)], bytes.size() - at);
        tally.add(std::span<const uint8_t>(bytes).subspan(at, size));
        at += size;
    }
    EXPECT_EQ(tally.total(), static_cast<int64_t>(bytes.size()));
    int64_t most = 0;
    int commonest = 0;
    for (int value = 0; value < 256; ++value) {
        const auto count = std::count(bytes.begin(), bytes.end(), static_cast<uint8_t>(value));
        EXPECT_EQ(tally.countOf(static_cast<uint8_t>(value)), count) << value;
        if (count > most) {
            most = count;
            commonest = value;
        }
    }
    EXPECT_EQ(tally.commonest(), commonest);
    ByteTally tie;
    tie.add(Bytes{9, 5, 9, 5, 7});
    EXPECT_EQ(tie.commonest(), 5);
    EXPECT_DOUBLE_EQ(tie.shareOf(9), 0.4);
}

// tulma-decode's line finding, which hands the pixels to the finder in a thread of its own, in
// batches, gives the lines and the report of the finder pushed the whole stream at once, in its
// own thread: over a stream many times longer than the batches that may wait.
// What is let go is destroyed once, in its own thread or at once, and is gone when its holder
// is: the thread sanitizer sees the flag set there and read here.
TEST(DecodeEngine, WhatIsLetGoIsGoneWhenItsHolderIs) {
    struct Probe {
        explicit Probe(std::atomic<int>* count) : destroyed(count) {}
        std::atomic<int>* destroyed;
        ~Probe() { destroyed->fetch_add(1, std::memory_order_relaxed); }
    };
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> destroyed{0};
        { decode::LetGo<Probe> gone(std::make_unique<Probe>(&destroyed)); }
        EXPECT_EQ(destroyed.load(std::memory_order_relaxed), 1);
    }
}

TEST(LineFinding, GivesTheLinesOfTheFinderTakingTheStreamWhole) {
    // Lines of exactly 4800 pixels, each beginning with Sync A at the nearest word (four black
    // words, seven cycles of two white and two black, seven black), on noise around 100.
    constexpr int kLines = 320;
    constexpr int kPeriod = 4800;
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 12.0);
    Bytes pixels(static_cast<std::size_t>(kLines) * kPeriod + 1234);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const long word = static_cast<long>(i % kPeriod) * 2080 / kPeriod;
        double level = 100.0;
        if (word < 39) level = word >= 4 && word < 32 && (word - 4) % 4 < 2 ? 200.0 : 20.0;
        pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(level + noise(random)), 0L, 255L));
    }
    LineFinder finder;
    GreyPicture whole;
    whole.width = 2080;
    LineSink keep = [&](const FoundLine& line) {
        whole.pixels.insert(whole.pixels.end(), line.values.begin(), line.values.end());
        ++whole.height;
    };
    finder.push(pixels, keep);
    const LineReport report = finder.finish(keep);
    ASSERT_EQ(report.failure, LineFailure::None);
    ASSERT_GE(report.lines, kLines - 1);

    // Closed first, the finder finds the last lines in its own thread, and pixels pushed after
    // are refused, not lost without a word.
    for (bool closed : {false, true})
        for (std::size_t chunk : {std::size_t{977}, std::size_t{70001}, pixels.size()}) {
            SCOPED_TRACE(testing::Message() << chunk << (closed ? ", closed first" : ""));
            LineFinding lines;
            lines.expect(static_cast<int64_t>(pixels.size()));
            for (std::size_t at = 0; at < pixels.size(); at += chunk) {
                lines.push(std::span<const uint8_t>(pixels).subspan(
                    at, std::min(chunk, pixels.size() - at)));
            }
            if (closed) {
                lines.close();
                EXPECT_THROW(lines.push(std::span<const uint8_t>(pixels).first(4800)),
                             std::logic_error);
            }
            FoundLines found = lines.finish();
            ASSERT_EQ(found.report.failure, LineFailure::None);
            EXPECT_EQ(found.report.lines, report.lines);
            EXPECT_EQ(found.report.found, report.found);
            EXPECT_EQ(found.report.pixels, report.pixels);
            EXPECT_DOUBLE_EQ(found.report.course.period, report.course.period);
            EXPECT_EQ(found.words.height, whole.height);
            EXPECT_TRUE(found.words.pixels == whole.pixels);
        }
    // A stream too short for lines, and none at all; closed first too.
    for (bool closed : {false, true}) {
        for (std::size_t length : {std::size_t{0}, std::size_t{5000}}) {
            LineFinding lines;
            lines.push(std::span<const uint8_t>(pixels).first(length));
            if (closed) lines.close();
            EXPECT_EQ(lines.finish().report.failure, LineFailure::TooShort);
        }
    }
}

// A composite of no pass seen (a grid of 4 x 3 cells): its four files and the report's lines;
// a map whose folder is missing, a map over one of the recordings and a projection PROJ does
// not know each fail with their kind and write nothing.
TEST(DecodeComposite, WritesItsFilesOrSaysWhyNot) {
    TempFolder folder;
    maps::MapGrid grid;
    grid.epsg = 4087;
    grid.left = -20000.0;
    grid.top = 15000.0;
    grid.cellMetres = 5000.0;
    grid.width = 4;
    grid.height = 3;
    const maps::Composite composite(grid);
    RecordingJob pass;
    pass.recording = "a.wav";
    const std::vector<RecordingJob> passes = {pass};

    const std::string map = (folder / "c.png").string();
    const std::string world = (folder / "c.pgw").string();
    const std::string cells = (folder / "c.passes.tif").string();
    const std::string list = (folder / "c.passes.csv").string();
    auto written = writeComposite(composite, passes, compositeNames(map), {}, std::nullopt);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(*written, "composite: " + map + ", 4 x 3 cells, 0.0 % seen\nworld file: " + world +
                            "\npasses: " + cells + " (the pass of each cell), " + list + "\n");
    for (const char* name : {"c.png", "c.pgw", "c.passes.tif"}) EXPECT_TRUE(folder.exists(name));
    const std::vector<uint8_t> table = folder.read("c.passes.csv");
    EXPECT_EQ(std::string(table.begin(), table.end()), "pass,recording\n1,a.wav\n");

    const std::string input = (folder / "input.png").string();
    folder.write("input.png", {1, 2, 3});
    const std::vector<std::string> inputs = {input};
    maps::MapGrid unknown = grid;
    unknown.epsg = 999999;
    const maps::Composite unknownComposite(unknown);
    const CompositeOverlay overlay{geo::MapSettings{}, geo::MapColours{}};
    const struct {
        const char* what;
        const maps::Composite& composite;
        std::string map;
        std::optional<CompositeOverlay> overlay;
        CompositeError::Kind kind;
    } cases[] = {
        {"missing folder", composite, (folder / "none" / "d.png").string(), std::nullopt,
         CompositeError::Kind::Output},
        {"over a recording", composite, input, std::nullopt, CompositeError::Kind::Output},
        {"unknown projection", unknownComposite, (folder / "e.png").string(), overlay,
         CompositeError::Kind::Projection},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto failed = writeComposite(c.composite, passes, compositeNames(c.map), inputs, c.overlay);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().kind, c.kind) << failed.error().message;
        EXPECT_FALSE(failed.error().message.empty());
    }
    EXPECT_EQ(folder.read("input.png"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(folder.exists("input.passes.tif"));
    EXPECT_FALSE(folder.exists("e.png"));
}

} // namespace

// Baseband recordings as radios save them, made by tulma-synth --iq (the carrier FM-modulated
// by the APT signal, moved by a pass's Doppler curve, with noise at a stated C/N0), decoded by
// the built tulma-decode and scored against the true picture and against the same signal
// given as clean audio; the real I/Q clip beside the repository; and the faults of such files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/recording_input.h"
#include "tests/support/tulma_run.h"
#include "tests/tools/support/tool_chain.h"

using decode::DecodeSettings;
using decode::RecordingInput;

namespace {

namespace fs = std::filesystem;

// The path comes from the macro TULMA_REAL_RECORDINGS. It may point at nothing: the test that
// reads it skips itself when no directory is there.
const fs::path kRealRecordings = TULMA_REAL_RECORDINGS;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What the report's carrier line says.
struct Carrier {
    // Turns true when all four figures after the shift at the start were parsed too, so a test
    // must assert it before it trusts any number here. A report without a carrier line leaves it
    // false and the figures at 0.
    bool read = false;
    // Shifts in Hz from the centre, negative below it, then the strongest and the median C/N0 in
    // dB-Hz.
    double first = 0, lowest = 0, highest = 0, strongest = 0, median = 0;
};
// Parses by the report's exact wording, so a change to the phrases of the carrier line must be
// made here too. Any phrase that is missing returns early with read still false, which the
// callers' ASSERT_TRUE turns into a failure that prints the report.
Carrier carrierOf(const std::string& printed) {
    Carrier carrier;
    std::size_t at = printed.find("carrier: found ");
    if (at == std::string::npos) return carrier;
    // Cuts the text to this one line, so that the searches below cannot match words further down
    // the report. If no newline follows, substr takes the rest of the text.
    std::string line = printed.substr(at, printed.find('\n', at) - at);
    double hertz = 0;
    char side[8] = {};
    // The width in %7s leaves room for the terminating zero in side[8]. For "found at the centre"
    // the %lf fails on "at", the result is not 2, and first keeps its 0.
    if (std::sscanf(line.c_str(), "carrier: found %lf Hz %7s the centre", &hertz, side) == 2) {
        // The report gives a distance and a side, not a sign: "450 Hz below the centre" becomes
        // -450, and a distance above it stays positive.
        carrier.first = std::string(side) == "below" ? -hertz : hertz;
    } else if (!contains(line, "found at the centre")) {
        return carrier;
    }
    std::size_t from = line.find(", from ");
    std::size_t up = line.find("C/N0 up to ");
    if (from == std::string::npos || up == std::string::npos) return carrier;
    // Both scans have to fill both of their numbers. The && stops at a failed first scan, so
    // strongest and median may then still be 0.
    carrier.read = std::sscanf(line.c_str() + from, ", from %lf to %lf Hz", &carrier.lowest,
                               &carrier.highest) == 2 &&
                   std::sscanf(line.c_str() + up, "C/N0 up to %lf dB-Hz (median %lf)",
                               &carrier.strongest, &carrier.median) == 2;
    return carrier;
}

// Decodes the clean audio first to get a reference score, then makes and decodes each I/Q variant
// with the same number of lines and holds it to that reference. The loop's files stay in the
// folder, and the .sdriq check at the end reuses one of them.
TEST(DecodeBaseband, EveryRadiosRecordingGivesThePictureItsAudioGives) {
    TempFolder folder;
    const std::string lines = "20";
    ASSERT_EQ(runSynth(folder, {"--lines", lines, "audio.wav"}).exitStatus, 0);
    ToolRun audio = runDecode(folder, {"audio.wav"});
    ASSERT_EQ(audio.exitStatus, 0) << audio.errors;
    auto truth = readPictureFile(folder / "audio.truth.png");
    auto audioPicture = readPictureFile(folder / "audio.png");
    ASSERT_TRUE(truth && audioPicture);
    // The bar for the I/Q cases is relative: what the decoder gets from clean audio of the same
    // picture, not a fixed correlation.
    const double audioScore = bestCorrelation(*audioPicture, *truth);

    const struct {
        std::string name;
        std::vector<std::string> synth;  // with --iq
        // Empty where the file itself must tell format and rate. The bare pass.raw needs both
        // options, and far.raw also needs --iq-offset, because its carrier at -60000 Hz lies
        // beyond the ±50 kHz that the decoder's no-carrier message speaks of.
        std::vector<std::string> decode; // before the name
        // The words in brackets check how the format was recognised, not just which it was. At
        // 250000 Hz a two-channel WAV is taken as I/Q by its rate; at 96000 Hz, which is not above
        // 96 kHz, the name has to tell.
        std::string input;               // as the report names it
        double offset, doppler;          // Hz, as made
    } cases[] = {
        {"pass.wav",
         {"s16", "--iq-rate", "250000", "--doppler", "3500", "--iq-offset", "10000", "--cn0", "75"},
         {},
         "input: WAV, signed 16-bit I/Q pairs (by its rate above 96 kHz), 250000 Hz, I and Q",
         10000,
         3500},
        {"SDRSharp_20240101_101500Z_137100000Hz_IQ.wav",
         {"u8", "--iq-rate", "96000", "--doppler", "-2000"},
         {},
         "input: WAV, unsigned 8-bit I/Q pairs (by its name), 96000 Hz",
         0,
         -2000},
        {"gqrx_20240101_101500_137100000_240000_fc.raw",
         {"f32", "--iq-rate", "240000", "--iq-offset", "-20000"},
         {},
         "input: raw, 32-bit float I/Q pairs (by its name), 240000 Hz",
         -20000,
         0},
        {"2024-01-01_10-15-00_300000SPS_137100000Hz.cs16",
         {"s16", "--iq-rate", "300000", "--doppler", "-3500"},
         {},
         "input: raw, signed 16-bit I/Q pairs (by its name), 300000 Hz",
         0,
         -3500},
        {"pass.raw",
         {"u8", "--iq-rate", "1024000", "--doppler", "3500", "--iq-offset", "10000", "--cn0", "70"},
         {"--iq", "u8", "--iq-rate", "1024000"},
         "input: raw, unsigned 8-bit I/Q pairs (by --iq), 1024000 Hz",
         10000,
         3500},
        // Tuned 200 kHz above NOAA 19's downlink, which its name's centre frequency tells.
        {"pass_1024000SPS_137300000Hz.cu8",
         {"u8", "--iq-rate", "1024000", "--iq-offset", "-200000", "--doppler", "3000"},
         {},
         "input: raw, unsigned 8-bit I/Q pairs (by its name), 1024000 Hz",
         -200000,
         3000},
        {"far.raw",
         {"s16", "--iq-rate", "250000", "--iq-offset", "-60000"},
         {"--iq", "s16", "--iq-rate", "250000", "--iq-offset", "-60000"},
         "input: raw, signed 16-bit I/Q pairs (by --iq), 250000 Hz",
         -60000,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> synth = {"--iq"};
        synth.insert(synth.end(), c.synth.begin(), c.synth.end());
        // The output name goes last, after the options. The score below is taken against
        // audio.truth.png, not this iq.truth.png, which each case writes under the same name.
        synth.insert(synth.end(), {"--lines", lines, "--truth", "iq.truth.png", c.name});
        ToolRun made = runSynth(folder, synth);
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
        std::vector<std::string> decode = c.decode;
        decode.push_back(c.name);
        ToolRun run = runDecode(folder, decode);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        EXPECT_TRUE(contains(run.output, c.input)) << run.output;
        SyncCount sync = syncCountOf(run.output);
        // Of the 20 lines made, up to two may be missing from the count, but those that are
        // counted must all have their sync.
        EXPECT_GE(sync.lines, 18);
        EXPECT_EQ(sync.found, sync.lines);
        // Where the carrier was, along the curve it was made on: the shift at the start, and
        // the swing from one end to the other.
        Carrier carrier = carrierOf(run.output);
        ASSERT_TRUE(carrier.read) << run.output;
        // The curve runs from +doppler at the start to -doppler at the end. For the first case,
        // 10000 and 3500, the carrier starts near 13500 Hz and ranges from 6500 to 13500.
        EXPECT_NEAR(carrier.first, c.offset + c.doppler, 300);
        // The absolute value keeps lowest below highest when the shift is negative: with -2000
        // around 0 the carrier starts at the low end, -2000, and rises to 2000.
        EXPECT_NEAR(carrier.lowest, c.offset - std::abs(c.doppler), 300);
        EXPECT_NEAR(carrier.highest, c.offset + std::abs(c.doppler), 300);
        // pass.wav and pass.raw both give pass.png, so the picture has to be read here, before a
        // later case writes over it.
        auto picture = readPictureFile(folder / fs::path(c.name).replace_extension(".png"));
        ASSERT_TRUE(picture.has_value());
        const double score = bestCorrelation(*picture, *truth);
        std::printf("[ figures  ] %s: correlation %.4f (the audio's %.4f), carrier %s\n",
                    c.name.c_str(), score, audioScore,
                    run.output.substr(run.output.find("carrier: ") + 9).substr(0, 100).c_str());
        EXPECT_GE(score, audioScore - 0.01);
    }

    // The same pairs behind SDRangel's header.
    const std::string raw = "2024-01-01_10-15-00_300000SPS_137100000Hz.cs16";
    // Wraps the pairs the loop left in the .cs16 file, so this must come after the loop. Rate,
    // centre frequency and start time are the ones that file's name states.
    folder.write("pass.sdriq", sdriqOf(folder.read(raw), 300000, 137100000,
                                       1704104100000 /* 2024-01-01 10:15:00 UTC */));
    ToolRun run = runDecode(folder, {"pass.sdriq"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(contains(
        run.output,
        "input: SDRangel .sdriq, signed 16-bit I/Q pairs (by its .sdriq header), 300000 Hz"))
        << run.output;
    auto fromHeader = readPictureFile(folder / "pass.png");
    auto fromName = readPictureFile(folder / fs::path(raw).replace_extension(".png"));
    ASSERT_TRUE(fromHeader && fromName);
    // Identical samples with identical facts must give identical pixels, so no tolerance is
    // allowed here, unlike the scores above.
    EXPECT_EQ(fromHeader->pixels, fromName->pixels);
}

TEST(DecodeBaseband, TheStrengthReportedIsTheNoiseItWasMadeWith) {
    TempFolder folder;
    for (double cn0 : {62.0, 72.0}) {
        SCOPED_TRACE(cn0);
        // The cast to int gives "62"; std::to_string on the double would give "62.000000". A
        // fractional value in the list would lose its fraction here.
        const std::string figure = std::to_string(static_cast<int>(cn0));
        ASSERT_EQ(runSynth(folder, {"--iq", "u8", "--iq-rate", "256000", "--iq-offset", "-15000",
                                    "--cn0", figure, "--seconds", "10", "noisy.wav"})
                      .exitStatus,
                  0);
        ToolRun run = runDecode(folder, {"noisy.wav"});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        Carrier carrier = carrierOf(run.output);
        ASSERT_TRUE(carrier.read) << run.output;
        // The noise level is constant over the recording, so the median should be the figure it
        // was made with, to within 1 dB.
        EXPECT_NEAR(carrier.median, cn0, 1.0) << run.output;
        EXPECT_NEAR(carrier.first, -15000, 150);
    }
}

// Uses RecordingInput directly rather than the built program, since the counts for the progress
// and the facts are read from the object itself.
TEST(DecodeBaseband, TheDemodulationIsCountedForTheProgressBeforeTheFirstByte) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--iq", "u8", "--iq-rate", "500000", "--seconds", "3", "pass.raw"})
                  .exitStatus,
              0);
    DecodeSettings settings;
    // A .raw file has no header, and this name tells nothing, so format and rate must be set
    // before open, as --iq and --iq-rate do on the command line.
    settings.iqFormat = baseband::SampleFormat::U8;
    settings.iqRate = 500000;
    auto opened = RecordingInput::open((folder.path() / "pass.raw").string(), settings);
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    std::unique_ptr<RecordingInput> input = std::move(*opened);
    // 3 s of pairs become 28800 bytes at 9600 a second, and the demodulation counts as many.
    EXPECT_EQ(input->expectedBytes(), 28800);
    EXPECT_EQ(input->workBeforeBytes(), 28800);
    std::atomic<int64_t> counted{0};
    // Has to be handed over before the first read, because that read is where the demodulation is
    // counted.
    input->countWorkInto(&counted);
    std::vector<uint8_t> bytes(100);
    ByteStream::ReadResult first = input->readSome(bytes.data(), bytes.size());
    EXPECT_FALSE(first.failed) << input->readFailure();
    EXPECT_EQ(first.count, bytes.size());
    // A request for 100 bytes already brings the count to the full 28800, give or take 2: the
    // whole recording is demodulated before the first byte comes out.
    EXPECT_NEAR(static_cast<double>(counted.load()), 28800, 2);
    EXPECT_TRUE(input->facts().baseband);
    EXPECT_FALSE(input->facts().carrier.empty());
    EXPECT_FALSE(input->facts().centreFrequency.has_value())
        << "a raw file without a radio's name says none";

    // What a radio's name says is kept in the facts, for the time and the satellite.
    const std::string named = "SDRSharp_20240101_101500Z_137100000Hz_IQ.wav";
    ASSERT_EQ(runSynth(folder, {"--iq", "s16", "--iq-rate", "250000", "--seconds", "2", named})
                  .exitStatus,
              0);
    // Default settings, so the format and the rate have to come from the file and its name.
    opened = RecordingInput::open((folder.path() / named).string(), DecodeSettings{});
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    input = std::move(*opened);
    // These facts are there straight after open, with no read before. An empty optional compares
    // unequal to the number, so a missing fact fails the check without being dereferenced.
    EXPECT_EQ(input->facts().centreFrequency, 137100000.0);
    EXPECT_EQ(input->facts().startMilliseconds, 1704104100000); // 2024-01-01 10:15:00 UTC
}

TEST(DecodeBaseband, TheRealClipGivesItsLines) {
    if (!fs::is_directory(kRealRecordings)) {
        GTEST_SKIP() << "the real recordings are not there: " << kRealRecordings.string()
                     << " (the shared data folder beside the repository)";
    }
    TempFolder folder;
    const std::string clip = (kRealRecordings / "aptdemod_iq_192000hz.wav").string();
    // The clip lies outside the temporary folder; -o names the picture so that it lands inside,
    // where the last check looks for it.
    ToolRun run = runDecode(folder, {"-o", "clip.png", clip});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    std::printf("[ figures  ] %s", run.output.c_str());
    EXPECT_TRUE(
        contains(run.output,
                 "input: WAV, signed 16-bit I/Q pairs (by its rate above 96 kHz), 192000 Hz, I and "
                 "Q, 4.10 s"))
        << run.output;
    SyncCount sync = syncCountOf(run.output);
    // At two lines a second, 4.10 s hold 8.2 lines, so 7 or 8 are expected, depending on where the
    // first one starts.
    EXPECT_GE(sync.lines, 7);
    EXPECT_LE(sync.lines, 8);
    EXPECT_EQ(sync.found, sync.lines);
    // About 450 Hz below the centre.
    Carrier carrier = carrierOf(run.output);
    ASSERT_TRUE(carrier.read) << run.output;
    EXPECT_NEAR(carrier.first, -450, 150);
    EXPECT_TRUE(folder.exists("clip.png"));
}

// Each case runs against the same prepared folder and must end with status 1, its own message and
// an unchanged folder. The inputs are therefore all made before the loop.
TEST(DecodeBaseband, FaultsAreToldAndLeaveNoPicture) {
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {"a part of a pair",
         {"--iq", "u8", "--iq-rate", "250000", "odd.raw"},
         "odd.raw: its 2001 bytes of samples are no whole number of unsigned 8-bit I/Q pairs (2 "
         "bytes each)"},
        {"a rate the name and the header disagree on",
         {"x_300000SPS_137100000Hz.wav"},
         "x_300000SPS_137100000Hz.wav: its name says 300000 samples a second and its header "
         "250000: give the true "
         "rate with --iq-rate"},
        {"no carrier",
         {"--iq", "u8", "--iq-rate", "250000", "noise.raw"},
         "cannot read noise.raw: no FM carrier found within ±50 kHz of the centre"},
        {"16-bit pairs given as u8",
         {"--iq", "u8", "--iq-rate", "250000", "s16.raw"},
         "s16.raw: its samples look like signed 16-bit I/Q pairs, not unsigned 8-bit ones: give "
         "--iq s16"},
        {"no rate",
         {"--iq", "u8", "noise.raw"},
         "noise.raw: nothing says the rate of its I/Q pairs: give it with --iq-rate"},
        {"--iq-rate for audio",
         {"--iq-rate", "250000", "card.wav"},
         "card.wav is no baseband recording"},
        {"an unknown format",
         {"--iq", "u16", "noise.raw"},
         "bad value for --iq: 'u16' (u8, s8, s16 or f32)"},
        {"--iq for a mono WAV",
         {"--iq", "u8", "card.wav"},
         "--iq takes a WAV of two channels, I and Q; this one has 1"},
    };
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--lines", "6", "card.wav"}).exitStatus, 0);
    // The name claims 300000 samples a second while the header is written with 250000, which is
    // the disagreement its case needs.
    ASSERT_EQ(runSynth(folder, {"--iq", "s16", "--iq-rate", "250000", "--lines", "6",
                                "x_300000SPS_137100000Hz.wav"})
                  .exitStatus,
              0);
    ASSERT_EQ(runSynth(folder, {"--iq", "s16", "--iq-rate", "250000", "--lines", "6", "--cn0", "60",
                                "s16.raw"})
                  .exitStatus,
              0);
    // An odd count: 2001 bytes are 1000 pairs of 2 bytes and one byte over.
    folder.write("odd.raw", std::vector<uint8_t>(2001, 0x80));
    // Two bytes a pair, 250000 pairs a second, 3 seconds: 1500000 bytes.
    std::vector<uint8_t> noise(2 * 250000 * 3);
    uint32_t state = 1;
    for (uint8_t& byte : noise) {
        // A linear congruential generator that relies on unsigned wrap-around. Its fixed start
        // gives the same noise on every run, so the outcome of the no-carrier case does not vary.
        state = state * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after short periods;
        // the lowest eight would recur every 256 steps.
        byte = static_cast<uint8_t>(state >> 24);
    }
    folder.write("noise.raw", noise);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, after the inputs are in place, so the comparison below would
        // show a picture or a leftover file from this run.
        FolderSnapshot before = snapshotOf(folder);
        ToolRun decoded = runDecode(folder, c.arguments);
        EXPECT_EQ(decoded.exitStatus, 1);
        EXPECT_TRUE(decoded.errors.starts_with("tulma-decode: error: ")) << decoded.errors;
        EXPECT_TRUE(contains(decoded.errors, c.says)) << decoded.errors;
        // Counts newlines to keep each fault to a single line of errors; the bad option value is
        // the one case that prints a second.
        EXPECT_EQ(countOf(decoded.errors, "\n"), c.name == "an unknown format" ? 2 : 1)
            << decoded.errors;
        EXPECT_TRUE(snapshotOf(folder) == before) << "the folder changed";
    }
}

// Each case must be refused before anything is written. For the third, pairs at 60000 Hz span
// ±30000 Hz, so an offset of 10000 leaves 20000 Hz to the upper edge, which is too little for the
// signal. The last uses s8, a format that tulma-decode lists for --iq but the synth refuses.
TEST(SynthBaseband, ItsOptionsAreCheckedTogether) {
    const struct {
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {{"--cn0", "60", "x.wav"},
         "--iq-rate, --doppler, --iq-offset and --cn0 shape a baseband recording"},
        {{"--iq", "u8", "--format", "bin", "x.raw"}, "--format names an audio recording's format"},
        {{"--iq", "u8", "--iq-rate", "60000", "--iq-offset", "10000", "x.raw"},
         "do not fit within the band of --iq-rate"},
        {{"--iq", "s8", "x.raw"}, "bad value for --iq"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ToolRun run = runSynth(folder, c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(contains(run.errors, c.says)) << run.errors;
        // Covers both output names the cases use, so one check serves them all.
        EXPECT_FALSE(folder.exists("x.raw") || folder.exists("x.wav"));
    }
}

} // namespace

// Recordings as users hold them, decoded by the built tulma-decode and scored against the true
// picture: tulma-synth's test card with noise and a clock error, brought by SoX (and lame) to
// 16-bit, stereo, 11025 Hz, FLAC and MP3; a header that states the wrong rate; and the real
// recordings beside the repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/audio/audio_fixtures.h"
#include "tests/tools/support/tool_chain.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRealRecordings = TULMA_REAL_RECORDINGS;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The block of the report that begins with "NAME:".
std::string blockOf(const std::string& printed, const std::string& name) {
    std::size_t at = printed.find(name + ":\n");
    if (at == std::string::npos) return {};
    return printed.substr(at, printed.find("\n\n", at) - at);
}

TEST(DecodeFormats, EveryFormatGivesTheTruePicture) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--rate", "48000", "--lines", "160", "--snr", "20", "--ppm", "40",
                                "--seed", "3", "card48.wav"})
                  .exitStatus,
              0);
    ASSERT_EQ(runSynth(folder, {"--rate", "11025", "--lines", "160", "--snr", "20", "--ppm", "-60",
                                "--seed", "4", "card11.wav"})
                  .exitStatus,
              0);
    if (!findProgram("sox"))
        GTEST_SKIP() << "sox (Debian's package sox) is not installed to make the recordings";
    const struct {
        std::string name;
        std::string program;
        std::vector<std::string> arguments;
        std::string format; // as the report names it
    } cases[] = {
        {"mono16.wav",
         "sox",
         {"card48.wav", "-b", "16", "mono16.wav"},
         "WAV (Microsoft), Signed 16 bit PCM, 48000 Hz, mono"},
        {"stereo16.wav",
         "sox",
         {"card48.wav", "-b", "16", "-c", "2", "stereo16.wav"},
         "Signed 16 bit PCM, 48000 Hz, stereo mixed to mono"},
        {"at11025.wav",
         "sox",
         {"card11.wav", "-b", "16", "at11025.wav"},
         "Signed 16 bit PCM, 11025 Hz, mono"},
        {"card.flac",
         "sox",
         {"card48.wav", "-b", "16", "card.flac"},
         "FLAC (Free Lossless Audio Codec)"},
        {"lame.mp3",
         "lame",
         {"--quiet", "stereo16.wav", "lame.mp3"},
         "MPEG Layer III, 48000 Hz, stereo"},
    };
    std::vector<std::string> decoded = {"-j", "4"};
    for (const auto& c : cases) {
        ToolRun made = runProgram(folder, c.program, c.arguments);
        if (made.exitStatus == 127) {
            std::printf("[ skipped  ] %s: %s is not installed (Debian's package %s)\n",
                        c.name.c_str(), c.program.c_str(), c.program.c_str());
            continue;
        }
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
        decoded.push_back(c.name);
    }
    ToolRun run = runDecode(folder, decoded);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    auto truth = readPictureFile(folder / "card48.truth.png");
    ASSERT_TRUE(truth.has_value());
    for (const auto& c : cases) {
        if (std::find(decoded.begin(), decoded.end(), c.name) == decoded.end()) continue;
        SCOPED_TRACE(c.name);
        std::string block = blockOf(run.output, c.name);
        EXPECT_TRUE(contains(block, c.format)) << block;
        EXPECT_TRUE(contains(block, "as the header says")) << block;
        SyncCount sync = syncCountOf(block);
        EXPECT_GE(sync.lines, 158);
        EXPECT_EQ(sync.found, sync.lines);
        auto picture = readPictureFile(folder / fs::path(c.name).replace_extension(".png"));
        ASSERT_TRUE(picture.has_value());
        double score = bestCorrelation(*picture, *truth);
        std::printf("[ figures  ] %s: correlation with the true picture %.4f\n", c.name.c_str(),
                    score);
        EXPECT_GE(score, 0.97);
    }
}

// A recording at another rate is converted to exactly 9600 samples a second: the engine's
// stream then holds one pixel for every one of them (no pair dropped, none left out at a block
// end), so that each line is the same 4800 pixels and a straight line of them is the line. A
// stream that drops or leaves out samples is cut by the syncs' straight course a fraction of
// a word off within its lines, and fine detail shows it.
TEST(DecodeFormats, AConvertedRecordingGivesAnEvenStream) {
    TempFolder folder;
    const struct {
        const char* rate;
        double leastCorrelation; // with dropped or lost samples: 0.9949 at 48000, 0.9927 at 11025
    } cases[] = {{"48000", 0.997}, {"11025", 0.994}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string name = std::string("at") + c.rate + ".wav";
        ASSERT_EQ(runSynth(folder,
                           {"--rate", c.rate, "--lines", "40", "--snr", "30", "--seed", "1", name})
                      .exitStatus,
                  0);
        ToolRun run = runDecode(folder, {"--raw", "-o", "pass.png", name});
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        // 40 lines are 20 seconds, and so 192000 samples at 9600 a second.
        EXPECT_EQ(fs::file_size(folder / "pass.img"), 192000u);
        EXPECT_TRUE(contains(run.output, std::string("sample rate: ") + c.rate +
                                             ".0 Hz by the lines, as the header says"))
            << run.output;
        EXPECT_TRUE(contains(run.output, "recording: 4800.000 samples per line (9600.00 samples "
                                         "per second), none lost at block ends"))
            << run.output;
        auto truth = readPictureFile(folder / (std::string("at") + c.rate + ".truth.png"));
        auto picture = readPictureFile(folder / "pass.png");
        ASSERT_TRUE(truth && picture);
        EXPECT_GE(bestCorrelation(*picture, *truth), c.leastCorrelation);
    }
}

// A picture of one grey stays one grey: no word of channel A's picture strays from its level,
// as one near a block end of the engine's stream would, unmended.
TEST(DecodeFormats, AFlatPictureHasNoDotsAtTheStreamsBlockEnds) {
    TempFolder folder;
    std::string flat = "P5 909 40 255\n";
    flat.append(909 * 40, static_cast<char>(160));
    folder.write("flat.pgm", std::vector<uint8_t>(flat.begin(), flat.end()));
    ASSERT_EQ(
        runSynth(folder, {"--rate", "48000", "--lines", "40", "--image-a", "flat.pgm", "flat.wav"})
            .exitStatus,
        0);
    ToolRun run = runDecode(folder, {"-o", "flat.png", "flat.wav"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    auto picture = readPictureFile(folder / "flat.png");
    ASSERT_TRUE(picture.has_value());
    // Channel A's picture is words 86 to 994; the two at either side touch its neighbours.
    std::vector<int> words;
    for (int y = 0; y < picture->height; ++y)
        for (int x = 88; x < 993; ++x) words.push_back(picture->at(x, y));
    std::vector<int> sorted = words;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int level = sorted[sorted.size() / 2];
    int strays = 0;
    for (int word : words) strays += std::abs(word - level) > 3;
    EXPECT_EQ(strays, 0) << "of " << words.size() << " words at " << level;
}

// A clock that drifts (here by 300 parts per million over 80 seconds) bends the syncs' course:
// the straight one they are first locked on stands several pixels off the first lines, beyond
// the tolerance. Their syncs are found all the same, and the lines cut at them.
TEST(DecodeFormats, ADriftingClocksFirstLinesAreCutAtTheirSyncs) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--rate", "11025", "--lines", "160", "--snr", "30", "--ppm-drift",
                                "300", "--seed", "1", "drift.wav"})
                  .exitStatus,
              0);
    ToolRun run = runDecode(folder, {"-o", "drift.png", "drift.wav"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    SyncCount sync = syncCountOf(run.output);
    EXPECT_EQ(sync.found, sync.lines) << run.output;
    auto truth = readPictureFile(folder / "drift.truth.png");
    auto picture = readPictureFile(folder / "drift.png");
    ASSERT_TRUE(truth && picture);
    // With the first lines on the straight course: 137 of 159 syncs, 0.986.
    EXPECT_GE(bestCorrelation(*picture, *truth), 0.993);
}

TEST(DecodeFormats, AHeaderThatStatesTheWrongRateIsToldWithItsFix) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--rate", "44100", "--lines", "40", "--snr", "25", "card.wav"})
                  .exitStatus,
              0);
    auto pcm = readPcm16(folder / "card.wav");
    ASSERT_TRUE(pcm.has_value());
    pcm->sampleRate = 48000; // a header that says 48000 over samples taken at 44100 a second
    ASSERT_TRUE(writeWav16(folder / "said48000.wav", *pcm));

    ToolRun wrong = runDecode(folder, {"said48000.wav"});
    ASSERT_EQ(wrong.exitStatus, 0) << wrong.errors;
    EXPECT_TRUE(contains(
        wrong.output, "by the lines, not the header's 48000 Hz: decode it again with --rate 44100"))
        << wrong.output;

    ToolRun right = runDecode(folder, {"--rate", "44100", "-o", "right.png", "said48000.wav"});
    ASSERT_EQ(right.exitStatus, 0) << right.errors;
    EXPECT_TRUE(contains(right.output, "Hz by the lines, as --rate says")) << right.output;
    auto truth = readPictureFile(folder / "card.truth.png");
    auto picture = readPictureFile(folder / "right.png");
    ASSERT_TRUE(truth && picture);
    EXPECT_GE(bestCorrelation(*picture, *truth), 0.97);
}

TEST(DecodeFormats, ARecordingCutShortGivesWhatItHoldsAndSaysSo) {
    TempFolder folder;
    ASSERT_EQ(runSynth(folder, {"--rate", "11025", "--lines", "20", "card.wav"}).exitStatus, 0);
    ToolRun made = runProgram(folder, "sox", {"card.wav", "-b", "16", "cut.flac"});
    if (made.exitStatus == 127)
        GTEST_SKIP() << "sox (Debian's package sox) is not installed to make the FLAC";
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    std::vector<uint8_t> flac = folder.read("cut.flac");
    flac.resize(flac.size() * 2 / 3);
    folder.write("cut.flac", flac);

    ToolRun run = runDecode(folder, {"cut.flac"});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(contains(run.output, "  note: it ends early, after ")) << run.output;
    EXPECT_TRUE(contains(run.output, " of the 10.00 s its header gives (flac decoder lost sync)"))
        << run.output;
    SyncCount sync = syncCountOf(run.output);
    EXPECT_GE(sync.lines, 10);
    EXPECT_LT(sync.lines, 19);
    EXPECT_EQ(sync.found, sync.lines);
}

TEST(DecodeFormats, RealRecordings) {
    if (!fs::is_directory(kRealRecordings)) {
        GTEST_SKIP() << "the real recordings are not there: " << kRealRecordings.string()
                     << " (the shared data folder beside the repository)";
    }
    TempFolder folder;
    const std::string strong = (kRealRecordings / "lhh_noaa19_short.wav").string(),
                      weak = (kRealRecordings / "r2cloud_8bit.wav").string(),
                      none = (kRealRecordings / "noaa-apt_noise_48000hz.wav").string();
    ToolRun run = runDecode(folder, {"--output-dir", folder.path().string(), strong, weak, none});
    EXPECT_EQ(run.exitStatus, 1) << "the control holds no signal";

    // 10 s at 48000 Hz, 16-bit: its 19 or 20 lines, each with its sync.
    std::string block = blockOf(run.output, strong);
    EXPECT_TRUE(
        contains(block, "input: WAV (Microsoft), Signed 16 bit PCM, 48000 Hz, mono, 10.00 s"))
        << block;
    SyncCount sync = syncCountOf(block);
    EXPECT_GE(sync.lines, 19);
    EXPECT_LE(sync.lines, 20);
    EXPECT_GE(sync.found, sync.lines - 1);
    // 15 s at 11025 Hz, noisy: found, if on few lines.
    sync = syncCountOf(blockOf(run.output, weak));
    EXPECT_GE(sync.lines, 28);
    EXPECT_GE(sync.found, 3);
    EXPECT_TRUE(contains(run.errors, "tulma-decode: error: no APT signal found in " + none))
        << run.errors;
    EXPECT_TRUE(folder.exists("lhh_noaa19_short.png"));
    EXPECT_TRUE(folder.exists("r2cloud_8bit.png"));
    EXPECT_FALSE(folder.exists("noaa-apt_noise_48000hz.png"));
    std::printf("[ figures  ] %s", run.output.c_str());
}

} // namespace

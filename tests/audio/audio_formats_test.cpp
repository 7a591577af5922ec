// One tulma-synth recording in every format and layout a user brings: WAV of 8, 16, 24 and 32
// bits and float, FLAC, MP3, Ogg Vorbis, AIFF and AU, at 48000 and 11025 Hz, mono and stereo,
// made by SoX (MP3 by lame, whose gapless tag keeps the length). Each converts to 9600 Hz bytes
// of the recording's duration, reaching full scale, the same bytes every time, and a picture
// through tulma that stands close to the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/audio/audio_fixtures.h"

using images::GreyPicture;

namespace {

struct FormatCase {
    std::string name; // also the test's name
    std::string file; // the converted recording's name; its extension tells SoX the format
    std::vector<std::string> soxOptions;
    int sampleRate;
    int channels;
    std::string container; // a word of libsndfile's name for the container
    double wanted;         // correlation with the true picture
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// Lossy codecs blur the picture a little: their floor is lower.
const FormatCase kCases[] = {
    {"wav_u8_48k_stereo", "u8.wav", {"-b", "8", "-e", "unsigned-integer"}, 48000, 2, "WAV", 0.95},
    {"wav_s16_48k_stereo", "s16.wav", {"-b", "16"}, 48000, 2, "WAV", 0.95},
    {"wav_s16_48k_mono", "s16.wav", {"-b", "16"}, 48000, 1, "WAV", 0.95},
    {"wav_s16_11k_stereo", "s16.wav", {"-b", "16"}, 11025, 2, "WAV", 0.95},
    {"wav_s16_11k_mono", "s16.wav", {"-b", "16"}, 11025, 1, "WAV", 0.95},
    {"wav_s24_11k_mono", "s24.wav", {"-b", "24"}, 11025, 1, "WAV", 0.95},
    {"wav_s32_48k_stereo", "s32.wav", {"-b", "32"}, 48000, 2, "WAV", 0.95},
    {"wav_float_11k_stereo",
     "f32.wav",
     {"-e", "floating-point", "-b", "32"},
     11025,
     2,
     "WAV",
     0.95},
    {"wav_float_48k_mono", "f32.wav", {"-e", "floating-point", "-b", "32"}, 48000, 1, "WAV", 0.95},
    {"flac_48k_stereo", "pass.flac", {"-b", "16"}, 48000, 2, "FLAC", 0.95},
    {"flac_11k_mono", "pass.flac", {"-b", "16"}, 11025, 1, "FLAC", 0.95},
    {"mp3_48k_stereo", "pass.mp3", {}, 48000, 2, "MPEG", 0.93},
    {"mp3_48k_mono", "pass.mp3", {}, 48000, 1, "MPEG", 0.93},
    {"ogg_48k_stereo", "pass.ogg", {}, 48000, 2, "OGG", 0.93},
    {"ogg_11k_mono", "pass.ogg", {}, 11025, 1, "OGG", 0.93},
    {"aiff_48k_stereo", "pass.aiff", {"-b", "16"}, 48000, 2, "AIFF", 0.95},
    {"aiff_11k_mono", "pass.aiff", {"-b", "16"}, 11025, 1, "AIFF", 0.95},
    {"au_48k_mono", "pass.au", {"-b", "16"}, 48000, 1, "AU", 0.95},
    {"au_11k_stereo", "pass.au", {"-b", "16"}, 11025, 2, "AU", 0.95},
};

// The two recordings every case starts from, made once: 24 lines of the test card.
class Formats : public testing::TestWithParam<FormatCase> {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        for (int rate : {48000, 11025}) {
            std::string name = "card" + std::to_string(rate) + ".wav";
            ToolRun synth = runSynth(
                *folder_, {"--rate", std::to_string(rate), "--lines", "24", "--snr", "30", name});
            ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
            truths_[rate] =
                readPictureFile(*folder_ / ("card" + std::to_string(rate) + ".truth.png"));
            ASSERT_TRUE(truths_[rate].has_value());
        }
    }
    static void TearDownTestSuite() {
        truths_.clear();
        folder_.reset();
    }

    static std::unique_ptr<TempFolder> folder_;
    static std::map<int, std::optional<GreyPicture>> truths_;
};
std::unique_ptr<TempFolder> Formats::folder_;
std::map<int, std::optional<GreyPicture>> Formats::truths_;

TEST_P(Formats, GiveTheRecordingAtNinetySixHundredHertz) {
    const FormatCase& c = GetParam();
    if (!findProgram("sox"))
        GTEST_SKIP() << "sox is not installed (Debian's package sox) to make the recording";
    bool mp3 = c.file.ends_with(".mp3");
    if (mp3 && !findProgram("lame"))
        GTEST_SKIP() << "lame is not installed (Debian's package lame) to make the MP3";

    TempFolder folder;
    std::string source =
        (folder_->path() / ("card" + std::to_string(c.sampleRate) + ".wav")).string();
    std::vector<std::string> sox = {source};
    sox.insert(sox.end(), c.soxOptions.begin(), c.soxOptions.end());
    sox.insert(sox.end(), {"-c", std::to_string(c.channels), mp3 ? "pass16.wav" : c.file});
    if (mp3) sox.insert(sox.begin() + 1, {"-b", "16"});
    ToolRun made = runProgram(folder, "sox", sox);
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    if (mp3) {
        made = runProgram(folder, "lame", {"--quiet", "-b", "192", "pass16.wav", c.file});
        ASSERT_EQ(made.exitStatus, 0) << made.errors;
    }

    Converted first = convertFile(folder / c.file);
    ASSERT_TRUE(first.opened) << first.error.message;
    ASSERT_FALSE(first.failed) << first.error.message;
    EXPECT_EQ(first.info.sampleRate, c.sampleRate);
    EXPECT_EQ(first.info.channels, c.channels);
    EXPECT_NE(first.info.container.find(c.container), std::string::npos) << first.info.container;
    EXPECT_FALSE(first.info.encoding.empty());

    // Every frame of the source, at 9600 a second.
    const GreyPicture& truth = *truths_[c.sampleRate];
    double sourceFrames = static_cast<double>(truth.height) * c.sampleRate / 2.0;
    EXPECT_EQ(first.info.frames, static_cast<int64_t>(sourceFrames));
    EXPECT_NEAR(static_cast<double>(first.bytes.size()), sourceFrames * 9600.0 / c.sampleRate, 2.0);

    auto [low, high] = std::minmax_element(first.bytes.begin(), first.bytes.end());
    ASSERT_NE(low, first.bytes.end());
    EXPECT_EQ(std::max(128 - *low, *high - 128), 127) << "the loudest sample fills the 8 bits";

    // A second run reads in other pieces and gives the same bytes.
    Converted second = convertFile(folder / c.file, {}, 777);
    EXPECT_TRUE(first.bytes == second.bytes);

    double score = pictureScore(folder, first.bytes, truth);
    EXPECT_GE(score, c.wanted);
    std::printf("[ figures  ] %s: %zu bytes, %s, %s, correlation %.4f\n", c.name.c_str(),
                first.bytes.size(), first.info.container.c_str(), first.info.encoding.c_str(),
                score);
}

INSTANTIATE_TEST_SUITE_P(Recordings, Formats, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FormatCase>& row) {
                             return row.param.name;
                         });

} // namespace

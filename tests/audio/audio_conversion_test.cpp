// The conversion's choices and edges: which channel, the rate override, standard input and the
// ways a recording is held before its level is known, silence, the errors a user meets, and
// which recordings go to tulma's engine as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "audio/band_noise.h"
#include "audio/recording_route.h"
#include "audio/resampler.h"
#include "formats/sample_formats.h"
#include "testkit/recordings.h"
#include "tests/audio/audio_fixtures.h"

using audio::AudioConversion;
using audio::AudioError;
using audio::AudioErrorKind;
using audio::bandOverNoiseDb;
using audio::ChannelChoice;
using audio::ConversionOptions;
using audio::EightBitLevel;
using audio::levelForPeak;
using audio::PeakPass;
using audio::RecordingRoute;
using audio::routeOfRecording;
using audio::SoundFile;

namespace {

// A tulma-synth recording of `lines` lines, read back as 16-bit samples.
Pcm16 synthRecording(const TempFolder& folder, const std::string& name, int rate,
                     const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"--rate", std::to_string(rate), "--lines", "16"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(name);
    ToolRun synth = runSynth(folder, arguments);
    EXPECT_EQ(synth.exitStatus, 0) << synth.errors;
    auto pcm = readPcm16(folder / name);
    EXPECT_TRUE(pcm.has_value());
    return pcm.value_or(Pcm16{});
}

ConversionOptions choosing(ChannelChoice channel) {
    ConversionOptions options;
    options.channel = channel;
    return options;
}

ConversionOptions atRate(double sampleRate) {
    ConversionOptions options;
    options.sampleRate = sampleRate;
    return options;
}

Pcm16 mono(const Pcm16& stereo, int channel) {
    Pcm16 one{{}, 1, stereo.sampleRate};
    for (std::size_t i = 0; i < stereo.frames(); ++i)
        one.samples.push_back(stereo.samples[2 * i + static_cast<std::size_t>(channel)]);
    return one;
}

TEST(ChannelChoice, TakesTheChannelAskedFor) {
    TempFolder folder;
    // Two different signals; both come from 8-bit samples, so their mean is exact in 16 bits.
    Pcm16 left = synthRecording(folder, "left.wav", 11025, {});
    Pcm16 right =
        synthRecording(folder, "right.wav", 11025, {"--phase", "90", "--snr", "6", "--seed", "5"});
    ASSERT_EQ(left.frames(), right.frames());
    Pcm16 stereo{{}, 2, 11025}, mean{{}, 1, 11025};
    for (std::size_t i = 0; i < left.frames(); ++i) {
        stereo.samples.push_back(left.samples[i]);
        stereo.samples.push_back(right.samples[i]);
        mean.samples.push_back(static_cast<int16_t>((left.samples[i] + right.samples[i]) / 2));
    }
    ASSERT_TRUE(writeWav16(folder / "stereo.wav", stereo));
    ASSERT_TRUE(writeWav16(folder / "left-only.wav", mono(stereo, 0)));
    ASSERT_TRUE(writeWav16(folder / "right-only.wav", mono(stereo, 1)));
    ASSERT_TRUE(writeWav16(folder / "mean.wav", mean));

    const struct {
        ChannelChoice choice;
        std::string sameAs;
    } cases[] = {{ChannelChoice::Left, "left-only.wav"},
                 {ChannelChoice::Right, "right-only.wav"},
                 {ChannelChoice::Mix, "mean.wav"}};
    std::vector<std::vector<uint8_t>> streams;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sameAs);
        Converted chosen = convertFile(folder / "stereo.wav", choosing(c.choice));
        Converted reference = convertFile(folder / c.sameAs);
        ASSERT_TRUE(chosen.opened && reference.opened);
        EXPECT_FALSE(chosen.bytes.empty());
        EXPECT_TRUE(chosen.bytes == reference.bytes);
        // A mono recording is taken as it is, whatever the choice.
        EXPECT_TRUE(convertFile(folder / c.sameAs, choosing(ChannelChoice::Right)).bytes ==
                    reference.bytes);
        streams.push_back(chosen.bytes);
    }
    EXPECT_FALSE(streams[0] == streams[1]);
    EXPECT_FALSE(streams[0] == streams[2]);
}

TEST(RateOverride, TakesTheSamplesAtTheRateGiven) {
    TempFolder folder;
    // Recorded at 44100 Hz, but the header says 48000.
    Pcm16 recorded = synthRecording(folder, "card.wav", 44100, {});
    auto truth = readPictureFile(folder / "card.truth.png");
    ASSERT_TRUE(truth.has_value());
    Pcm16 mislabelled = recorded;
    mislabelled.sampleRate = 48000;
    ASSERT_TRUE(writeWav16(folder / "mislabelled.wav", mislabelled));
    double frames = static_cast<double>(recorded.frames());

    Converted asHeader = convertFile(folder / "mislabelled.wav");
    Converted overridden = convertFile(folder / "mislabelled.wav", atRate(44100.0));
    ASSERT_TRUE(asHeader.opened && overridden.opened);
    EXPECT_EQ(overridden.info.sampleRate, 48000) << "the info tells what the header says";
    EXPECT_NEAR(static_cast<double>(asHeader.bytes.size()), frames * 9600 / 48000, 2.0);
    EXPECT_NEAR(static_cast<double>(overridden.bytes.size()), frames * 9600 / 44100, 2.0);
    double right = pictureScore(folder, overridden.bytes, *truth);
    double wrong = pictureScore(folder, asHeader.bytes, *truth);
    EXPECT_GE(right, 0.95);
    EXPECT_LT(wrong, 0.5);
    std::printf("[ figures  ] correlation at the right rate %.4f, at the header's %.4f\n", right,
                wrong);
}

// A pipe, standard input itself, a spool that moves to a temporary file at once, and the
// measuring pass that decodes twice all give the bytes of the plain conversion of the file.
TEST(HeldInput, EveryRouteGivesTheSameBytes) {
    TempFolder folder;
    ToolRun synth =
        runSynth(folder, {"--rate", "48000", "--lines", "16", "--snr", "20", "card8.wav"});
    ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
    // FLAC is the format libsndfile cannot read from a pipe by itself.
    ToolRun made = runProgram(folder, "sox", {"card8.wav", "-b", "16", "-c", "2", "card.flac"});
    if (made.exitStatus == 127)
        GTEST_SKIP() << "sox is not installed (Debian's package sox) to make the FLAC";
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    std::vector<uint8_t> flac = folder.read("card.flac");
    Converted plain = convertFile(folder / "card.flac");
    ASSERT_TRUE(plain.opened) << plain.error.message;
    ASSERT_FALSE(plain.bytes.empty());

    const std::size_t tiny = 4096; // far below the recording: both spools go to a temporary file
    const struct {
        std::string name;
        bool pipe;
        PeakPass peakPass;
        std::size_t memory;
    } cases[] = {
        {"file, decoded twice", false, PeakPass::Reread, SoundFile::kDefaultPipeMemoryLimit},
        {"file, signal held in a temporary file", false, PeakPass::Hold, tiny},
        {"pipe", true, PeakPass::Hold, SoundFile::kDefaultPipeMemoryLimit},
        {"pipe, spooled to a temporary file", true, PeakPass::Hold, tiny},
        {"pipe, decoded twice from its temporary file", true, PeakPass::Reread, tiny},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.peakPass = c.peakPass;
        options.spoolMemoryLimit = c.memory;
        options.heldMemoryLimit = c.memory;
        Converted converted;
        if (c.pipe) {
            FedPipe pipe(flac);
            converted = convertDescriptor(pipe.readEnd(), options);
        } else {
            converted = convertFile(folder / "card.flac", options);
        }
        ASSERT_TRUE(converted.opened) << converted.error.message;
        EXPECT_FALSE(converted.failed) << converted.error.message;
        EXPECT_EQ(converted.info.frames, plain.info.frames);
        EXPECT_TRUE(converted.bytes == plain.bytes);
    }

    // "-" is standard input.
    int saved = ::dup(STDIN_FILENO);
    Converted fromStdin;
    {
        FedPipe pipe(flac);
        ::dup2(pipe.readEnd(), STDIN_FILENO);
        fromStdin = convertFile("-");
        ::dup2(saved, STDIN_FILENO);
    }
    ::close(saved);
    ASSERT_TRUE(fromStdin.opened) << fromStdin.error.message;
    EXPECT_TRUE(fromStdin.bytes == plain.bytes);
}

// Each byte's sample before its rounding, where the caller asks for it: the same bytes whatever
// the route, each the rounding of its unrounded sample, and the fractions kept (a 16-bit signal
// falls between the steps of 8 bits almost everywhere).
TEST(HeldInput, GivesEachSampleBeforeItsRoundingBesideItsByte) {
    TempFolder folder;
    ToolRun synth =
        runSynth(folder, {"--rate", "48000", "--lines", "16", "--snr", "30", "card8.wav"});
    ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
    ToolRun made = runProgram(folder, "sox", {"card8.wav", "-b", "16", "card16.wav"});
    if (made.exitStatus == 127)
        GTEST_SKIP() << "sox is not installed (Debian's package sox) to make the recordings";
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    ASSERT_EQ(
        runProgram(folder, "sox", {"card8.wav", "-e", "floating-point", "-b", "32", "card32.wav"})
            .exitStatus,
        0);
    const struct {
        std::string name, file;
        PeakPass peakPass;
        std::size_t held;
    } cases[] = {
        {"16 bits, held in memory", "card16.wav", PeakPass::Hold,
         ConversionOptions::kDefaultHeldMemoryLimit},
        {"16 bits, held in a temporary file", "card16.wav", PeakPass::Hold, 4096},
        {"16 bits, decoded twice", "card16.wav", PeakPass::Reread,
         ConversionOptions::kDefaultHeldMemoryLimit},
        {"floats", "card32.wav", PeakPass::Hold, ConversionOptions::kDefaultHeldMemoryLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.peakPass = c.peakPass;
        options.heldMemoryLimit = c.held;
        const Converted plain = convertFile(folder / c.file, options);
        ASSERT_TRUE(plain.opened) << plain.error.message;
        AudioError error;
        auto conversion = AudioConversion::open((folder / c.file).string(), options, error);
        ASSERT_TRUE(conversion) << error.message;
        conversion->giveUnrounded();
        std::vector<uint8_t> bytes, piece(3001);
        std::vector<float> unrounded, fractions(piece.size());
        for (;;) {
            auto pulled = conversion->read(piece.data(), piece.size(), fractions.data());
            ASSERT_FALSE(pulled.failed) << conversion->error().message;
            if (pulled.count == 0) break;
            bytes.insert(bytes.end(), piece.begin(),
                         piece.begin() + static_cast<long>(pulled.count));
            unrounded.insert(unrounded.end(), fractions.begin(),
                             fractions.begin() + static_cast<long>(pulled.count));
        }
        EXPECT_TRUE(bytes == plain.bytes);
        ASSERT_EQ(unrounded.size(), bytes.size());
        long whole = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            ASSERT_GE(unrounded[i], 1.0f);
            ASSERT_LE(unrounded[i], 255.0f);
            ASSERT_LE(std::abs(unrounded[i] - static_cast<float>(bytes[i])), 0.5f)
                << "sample " << i;
            whole += unrounded[i] == std::round(unrounded[i]);
        }
        EXPECT_LT(whole, static_cast<long>(bytes.size() / 100));
    }
}

// Input that cannot seek: its format is told from its first bytes, so that an endless stream
// that is no audio is refused at once; a WAV or AU is read as it comes, whatever its length;
// anything else is held whole, up to the spool's limit.
TEST(PipeInput, IsRecognisedFromItsFirstBytesAndReadAsItComesWhereItCan) {
    constexpr int64_t kSmallSpool = 100 * 1024;
    // Endless devices: read whole, they would fill the spool (or the disk) and never end.
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        SCOPED_TRACE(device);
        int fd = ::open(device, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        AudioError error;
        auto sound =
            SoundFile::openDescriptor(fd, error, SoundFile::kDefaultPipeMemoryLimit, kSmallSpool);
        ::close(fd);
        EXPECT_EQ(sound, nullptr);
        EXPECT_EQ(error.kind, AudioErrorKind::NotRecognised);
        EXPECT_EQ(error.message, "format not recognised in its first 65536 bytes");
    }

    // A WAV three times the spool's limit, through a pipe.
    TempFolder folder;
    std::vector<int16_t> samples(22050 * 7);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(9000 * std::sin(0.7 * static_cast<double>(i)) +
                                          3000 * std::sin(0.013 * static_cast<double>(i)));
    }
    ASSERT_TRUE(writeWav16(folder / "long.wav", Pcm16{samples, 1, 22050}));
    std::vector<uint8_t> wav = folder.read("long.wav");
    ASSERT_GT(static_cast<int64_t>(wav.size()), 3 * kSmallSpool);
    {
        FedPipe pipe(wav);
        AudioError error;
        auto sound = SoundFile::openDescriptor(pipe.readEnd(), error, 4096, kSmallSpool);
        ASSERT_NE(sound, nullptr) << error.message;
        EXPECT_TRUE(sound->streamed());
        EXPECT_FALSE(sound->spooled());
        EXPECT_FALSE(sound->info().lengthKnown)
            << "a pipe's header is written before its length is known";
        EXPECT_FALSE(sound->bytesRead().has_value());
        std::vector<int16_t> read(samples.size() + 3000);
        std::size_t got = 0;
        while (got + 3000 <= read.size()) {
            SoundFile::FrameRead piece = sound->read(read.data() + got, 3000);
            EXPECT_FALSE(piece.failed || piece.damaged);
            if (piece.frames == 0) break;
            got += piece.frames;
        }
        read.resize(got);
        EXPECT_TRUE(read == samples) << got << " of " << samples.size() << " samples";
        EXPECT_FALSE(sound->rewind()) << "a stream cannot go back";
    }
    // Converted as it comes, the signal held after resampling: the same bytes as the file's.
    {
        Converted plain = convertFile(folder / "long.wav");
        ASSERT_TRUE(plain.opened) << plain.error.message;
        FedPipe pipe(wav);
        Converted streamed = convertDescriptor(pipe.readEnd());
        ASSERT_TRUE(streamed.opened) << streamed.error.message;
        EXPECT_FALSE(streamed.failed) << streamed.error.message;
        EXPECT_TRUE(streamed.bytes == plain.bytes);
    }

    // FLAC cannot be read as it comes: it is held, and refused past the spool's limit.
    ToolRun made = runProgram(folder, "sox", {"long.wav", "-b", "16", "long.flac"});
    if (made.exitStatus == 127)
        GTEST_SKIP() << "sox is not installed (Debian's package sox) to make the FLAC";
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    std::vector<uint8_t> flac = folder.read("long.flac");
    for (int64_t limit :
         {static_cast<int64_t>(flac.size()) - 1, static_cast<int64_t>(flac.size())}) {
        SCOPED_TRACE(limit);
        FedPipe pipe(flac);
        AudioError error;
        auto sound = SoundFile::openDescriptor(pipe.readEnd(), error, 4096, limit);
        if (limit < static_cast<int64_t>(flac.size())) {
            EXPECT_EQ(sound, nullptr);
            EXPECT_EQ(error.kind, AudioErrorKind::TooLong);
            EXPECT_NE(error.message.find("save it to a file and decode that"), std::string::npos)
                << error.message;
        } else {
            ASSERT_NE(sound, nullptr) << error.message;
            EXPECT_TRUE(sound->spooled());
            EXPECT_FALSE(sound->streamed());
            EXPECT_TRUE(sound->info().lengthKnown);
            EXPECT_EQ(sound->info().frames, static_cast<int64_t>(samples.size()));
        }
    }
}

// An MP3 may begin with an ID3 tag larger than the bytes the format is told by (a picture of
// the cover): the format is recognised in the bytes after the tag.
TEST(PipeInput, AnMp3WithALargeTagIsRecognisedAfterIt) {
    TempFolder folder;
    ASSERT_TRUE(
        writeWav16(folder / "tone.wav", Pcm16{std::vector<int16_t>(22050 * 3, 0), 1, 22050}));
    // lame takes any file with a PNG's signature for a picture; 150 kB of it, past 64 KiB.
    std::vector<uint8_t> picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (uint32_t i = 0, state = 7; i < 150000; ++i)
        picture.push_back(static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24));
    folder.write("cover.png", picture);
    ToolRun made =
        runProgram(folder, "lame", {"--quiet", "--ti", "cover.png", "tone.wav", "tagged.mp3"});
    if (made.exitStatus == 127)
        GTEST_SKIP() << "lame is not installed (Debian's package lame) to make the MP3";
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    std::vector<uint8_t> mp3 = folder.read("tagged.mp3");
    ASSERT_TRUE(mp3.size() > 150000 && mp3[0] == 'I' && mp3[1] == 'D' && mp3[2] == '3');
    FedPipe pipe(mp3);
    AudioError error;
    auto sound = SoundFile::openDescriptor(pipe.readEnd(), error);
    ASSERT_NE(sound, nullptr) << error.message;
    EXPECT_TRUE(sound->spooled());
    EXPECT_EQ(sound->info().sampleRate, 22050);
}

// A quiet recording (-30 dB) with one full-scale click, and a float recording with one wild
// sample of 100: the level comes from the signal, the outlier is clipped, and the picture keeps
// its grey levels (set by the outlier, it had 7 and 3 of them).
TEST(Level, ComesFromTheSignalNotOneOutlier) {
    TempFolder folder;
    Pcm16 card = synthRecording(folder, "card.wav", 11025, {"--snr", "30"});
    auto truth = readPictureFile(folder / "card.truth.png");
    ASSERT_TRUE(truth.has_value());
    Pcm16 quiet = card;
    for (int16_t& sample : quiet.samples) sample = static_cast<int16_t>(sample / 32);
    Pcm16 clicked = quiet;
    clicked.samples[clicked.samples.size() / 2] = 32767;
    ASSERT_TRUE(writeWav16(folder / "quiet.wav", quiet));
    ASSERT_TRUE(writeWav16(folder / "clicked.wav", clicked));
    ToolRun made =
        runProgram(folder, "sox", {"quiet.wav", "-e", "floating-point", "-b", "32", "float.wav"});
    if (made.exitStatus == 127)
        GTEST_SKIP() << "sox is not installed (Debian's package sox) to make the float WAV";
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    std::vector<uint8_t> wild = folder.read("float.wav");
    const std::string data = "data";
    auto at = std::search(wild.begin(), wild.end(), data.begin(), data.end());
    ASSERT_NE(at, wild.end());
    const float hundred = 100.0f;
    std::memcpy(&*(at + 8 + 4 * 20000), &hundred, sizeof hundred);
    folder.write("wild.wav", wild);

    Converted plain = convertFile(folder / "quiet.wav");
    ASSERT_TRUE(plain.opened && !plain.failed);
    for (std::string file : {"clicked.wav", "wild.wav"}) {
        SCOPED_TRACE(file);
        Converted converted = convertFile(folder / file);
        ASSERT_TRUE(converted.opened && !converted.failed) << converted.error.message;
        ASSERT_EQ(converted.bytes.size(), plain.bytes.size());
        std::vector<bool> used(256, false);
        for (uint8_t byte : converted.bytes) used[byte] = true;
        EXPECT_GE(std::count(used.begin(), used.end(), true), 200);
        // Away from the outlier and its filter's ringing (27 ms), within two steps of the
        // recording without it (whose level may come from the next block, a little lower).
        std::size_t apart = 0;
        for (std::size_t i = 0; i < plain.bytes.size(); ++i) {
            if (std::abs(static_cast<int>(converted.bytes[i]) - plain.bytes[i]) > 2) ++apart;
        }
        EXPECT_LE(apart, 256u);
        std::printf("[ figures  ] %s: %zu samples more than 2 steps from the recording without the "
                    "outlier\n",
                    file.c_str(), apart);
        EXPECT_GE(pictureScore(folder, converted.bytes, *truth), 0.95);
    }
}

// The measuring pass of a PCM file runs in pieces, a thread each: whatever the pieces, the
// bytes are those of the pass in one piece (PeakPass::Reread never cuts), also for a rate of
// many phases, a channel of a stereo file, and a file shorter than its header says.
TEST(MeasuringPieces, GiveTheBytesOfOnePiece) {
    TempFolder folder;
    Pcm16 card = synthRecording(folder, "card.wav", 11025, {"--snr", "20"});
    Pcm16 stereo{{}, 2, 48000};
    Pcm16 fast = synthRecording(folder, "fast.wav", 48000, {"--snr", "20", "--seed", "4"});
    for (std::size_t i = 0; i < fast.frames(); ++i) {
        stereo.samples.push_back(fast.samples[i]);
        stereo.samples.push_back(static_cast<int16_t>(-fast.samples[i] / 3));
    }
    ASSERT_TRUE(writeWav16(folder / "mono.wav", card));
    ASSERT_TRUE(writeWav16(folder / "stereo.wav", stereo));
    std::vector<uint8_t> cut = folder.read("mono.wav");
    cut.resize(cut.size() - 30001); // an odd byte short: half a sample too
    folder.write("cut.wav", cut);

    const struct {
        std::string name;
        std::string file;
        ConversionOptions options;
    } cases[] = {
        {"11025 Hz", "mono.wav", {}},
        {"44101.3 Hz: the nearest of 1024 phases", "mono.wav", atRate(44101.3)},
        {"the left of a stereo file", "stereo.wav", choosing(ChannelChoice::Left)},
        {"the mix of a stereo file", "stereo.wav", choosing(ChannelChoice::Mix)},
        {"a file cut short", "cut.wav", {}},
    };
    for (const auto& c : cases) {
        ConversionOptions once = c.options;
        once.peakPass = PeakPass::Reread;
        Converted reference = convertFile(folder / c.file, once);
        ASSERT_TRUE(reference.opened && !reference.failed) << reference.error.message;
        for (unsigned threads : {1u, 2u, 3u, 5u, 8u, 12u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " pieces");
            ConversionOptions options = c.options;
            options.measuringThreads = threads;
            Converted pieces = convertFile(folder / c.file, options, 777);
            ASSERT_TRUE(pieces.opened && !pieces.failed) << pieces.error.message;
            EXPECT_EQ(pieces.bytes.size(), reference.bytes.size());
            EXPECT_TRUE(pieces.bytes == reference.bytes);
        }
    }
}

TEST(Silence, StaysAtTheCentre) {
    TempFolder folder;
    Pcm16 silent{std::vector<int16_t>(22050, 0), 1, 22050};
    ASSERT_TRUE(writeWav16(folder / "silent.wav", silent));
    Converted converted = convertFile(folder / "silent.wav");
    ASSERT_TRUE(converted.opened);
    EXPECT_FALSE(converted.failed);
    EXPECT_NEAR(static_cast<double>(converted.bytes.size()), 9600.0, 2.0);
    EXPECT_EQ(std::count(converted.bytes.begin(), converted.bytes.end(), 128),
              static_cast<long>(converted.bytes.size()));
}

// A float recording whose loudest sample is a denormal holds no signal: its gain would be no
// float, and every sample of it infinite or no number. It stays at the centre, as silence does.
TEST(Silence, DenormalFloatsAreSilenceToo) {
    const struct {
        float peak;
        bool silent;
    } cases[] = {
        {0.0f, true},
        {std::numeric_limits<float>::denorm_min(), true},
        {1e-40f, true}, // a denormal
        {std::numeric_limits<float>::min(),
         true}, // the least normal float: 127 / it is past the largest
        {1e-30f, false},
        {0.5f, false},
        {std::numeric_limits<float>::quiet_NaN(), true},
        {std::numeric_limits<float>::infinity(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        EightBitLevel level = levelForPeak(c.peak);
        EXPECT_TRUE(std::isfinite(level.gain));
        if (c.silent) {
            EXPECT_EQ(level.gain, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(level.gain * c.peak, 127.0f) << "the loudest sample lands on 255";
        }
    }
}

// A FLAC cut short keeps its header's length, and libFLAC stops at damage inside one: the
// conversion gives what came before, tells how much that was and why it stopped, so that the
// tool can say the recording ends early.
TEST(DamagedRecording, GivesWhatCameBeforeTheDamage) {
    TempFolder folder;
    ToolRun synth = runSynth(folder, {"--rate", "11025", "--lines", "16", "card8.wav"});
    ASSERT_EQ(synth.exitStatus, 0) << synth.errors;
    ToolRun made = runProgram(folder, "sox", {"card8.wav", "-b", "16", "card.flac"});
    if (made.exitStatus == 127)
        GTEST_SKIP() << "sox is not installed (Debian's package sox) to make the FLAC";
    ASSERT_EQ(made.exitStatus, 0) << made.errors;
    std::vector<uint8_t> flac = folder.read("card.flac");
    const long half = static_cast<long>(flac.size() / 2);
    folder.write("cut.flac", {flac.begin(), flac.begin() + half});
    std::fill(flac.begin() + half, flac.begin() + half + 4000, 0);
    folder.write("damaged.flac", flac);

    for (std::string file : {"cut.flac", "damaged.flac"}) {
        SCOPED_TRACE(file);
        for (PeakPass pass : {PeakPass::Hold, PeakPass::Reread}) {
            ConversionOptions options;
            options.peakPass = pass;
            AudioError error;
            auto conversion = AudioConversion::open((folder / file).string(), options, error);
            ASSERT_TRUE(conversion) << error.message;
            std::vector<uint8_t> stream(100000);
            AudioConversion::PullResult pulled;
            std::size_t total = 0;
            while ((pulled = conversion->read(stream.data() + total, stream.size() - total)).count >
                   0)
                total += pulled.count;
            EXPECT_FALSE(pulled.failed) << conversion->error().message;
            EXPECT_GT(conversion->framesDecoded(), 0);
            EXPECT_LT(conversion->framesDecoded(), conversion->info().frames);
            EXPECT_NE(conversion->damage().find("lost sync"), std::string::npos)
                << conversion->damage();
            EXPECT_NEAR(static_cast<double>(total),
                        static_cast<double>(conversion->framesDecoded()) * 9600 / 11025, 2.0);
        }
    }
}

TEST(Errors, NameTheCause) {
    TempFolder folder;
    folder.write("empty.wav", {});
    folder.write("notes.txt", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
    auto header = sample_formats::makeWavHeader(48000, 0);
    folder.write("header-only.wav", {header.begin(), header.end()});
    std::filesystem::create_directory(folder / "folder.wav");
    ASSERT_TRUE(writeWav16(folder / "short.wav", Pcm16{std::vector<int16_t>(1000, 100), 1, 48000}));

    const struct {
        std::string name;
        std::string file;
        ConversionOptions options;
        AudioErrorKind kind;
        std::string message;
    } cases[] = {
        {"missing", "missing.wav", {}, AudioErrorKind::Unreadable, "No such file or directory"},
        {"a folder", "folder.wav", {}, AudioErrorKind::Unreadable, "Is a directory"},
        {"empty", "empty.wav", {}, AudioErrorKind::Empty, "empty file"},
        {"a header without samples", "header-only.wav", {}, AudioErrorKind::Empty, "no samples"},
        {"not audio", "notes.txt", {}, AudioErrorKind::NotRecognised, "format not recognised"},
        {"a rate of 0", "short.wav", atRate(0.0), AudioErrorKind::BadSampleRate,
         "the sample rate must be a positive number of samples a second"},
        {"a rate that is no number", "short.wav", atRate(std::nan("")),
         AudioErrorKind::BadSampleRate,
         "the sample rate must be a positive number of samples a second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Converted converted = convertFile(folder / c.file, c.options);
        EXPECT_FALSE(converted.opened);
        EXPECT_EQ(converted.error.kind, c.kind);
        EXPECT_EQ(converted.error.message, c.message);
    }

    // A descriptor given to be read stays its giver's, also when it holds no audio: libsndfile
    // closes what it cannot read, and that closed number may by then be another thread's file.
    for (const std::string file : {"notes.txt", "short.wav"}) {
        SCOPED_TRACE(file);
        int fd = ::open((folder / file).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        Converted given = convertDescriptor(fd);
        EXPECT_EQ(given.opened, file == "short.wav") << given.error.message;
        EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor was closed";
        EXPECT_EQ(::close(fd), 0);
    }

    // A pipe that brings nothing.
    FedPipe nothing({});
    Converted fromPipe = convertDescriptor(nothing.readEnd());
    EXPECT_FALSE(fromPipe.opened);
    EXPECT_EQ(fromPipe.error.kind, AudioErrorKind::Empty);
    EXPECT_EQ(fromPipe.error.message, "empty input");
}

TEST(RecordingRoute, SendsTulmasOwnFormatsToTheEngine) {
    TempFolder folder;
    auto wav = [&](const std::string& name, uint32_t rate) {
        folder.write(name, recordings::wavFile(recordings::rampSamples(100), rate));
    };
    wav("pass.wav", 9600);
    wav("PASS11.WAV", 11025);
    wav("pass.wav.flac", 9600); // the last extension decides, not ".WAV" anywhere in the name
    wav("flac.WaV", 9600);
    std::filesystem::create_directory(folder / "rec.bin");
    ASSERT_TRUE(writeWav16(folder / "pass16.wav", Pcm16{std::vector<int16_t>(100, 0), 1, 9600}));
    folder.write("notes.wav.txt", {'x'});

    const struct {
        std::string name;
        bool throughConversion;
        std::optional<FileKind> kind;
    } cases[] = {
        {"pass.wav", false, FileKind::Wav}, // mono unsigned 8-bit at 9600 Hz
        {"PASS11.WAV", true, std::nullopt}, // 8-bit, but at 11025 Hz
        {"pass16.wav", true, std::nullopt}, // 16-bit
        {"pass.wav.flac", true, std::nullopt},
        {"flac.WaV", false, FileKind::Wav},    // in any case
        {"notes.wav.txt", true, std::nullopt}, // too short for a WAV header
        {"missing.wav", true, std::nullopt},   // the conversion names the cause
        {"pass.voc", false, FileKind::Voc},    // every .voc and .bin, whatever they hold
        {"Pass.Bin", false, FileKind::Bin},
        {"old.voc.mp3", true, std::nullopt},      // an MP3, whatever its name holds before
        {"rec.bin/pass.mp3", true, std::nullopt}, // a folder's name does not count
        {"pass.flac", true, std::nullopt},
        {"-", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.name == "-" ? c.name : (folder / c.name).string();
        RecordingRoute route = routeOfRecording(path);
        EXPECT_EQ(route.throughConversion, c.throughConversion);
        EXPECT_EQ(route.engineKind, c.kind);
    }
}

// The figure against white noise's own share of the spectrum: tones below 4800 Hz of known power
// and Gaussian noise of variance v at rate r put v * 4750 / (r / 2) below the filters' midpoint
// and the rest above it.
TEST(BandOverNoise, FollowsTheNoiseOfARecording) {
    struct Case {
        double rate, noiseDeviation;
    };
    const Case cases[] = {{48000, 0.01}, {48000, 0.05}, {48000, 0.15}, {48000, 0.3},
                          {44100, 0.05}, {96000, 0.05}, {22050, 0.2}};
    for (const Case& c : cases) {
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0.0, c.noiseDeviation);
        std::vector<float> samples(8192);
        const double tones[] = {1200.0, 2400.0, 3700.0, 4400.0}; // each of amplitude 0.2
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double value = 0.1 + noise(random);
            for (double hz : tones)
                value += 0.2 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / c.rate + hz);
            samples[i] = static_cast<float>(value);
        }
        const double variance = c.noiseDeviation * c.noiseDeviation;
        const double below = 4.0 * 0.02 + variance * 4750.0 / (c.rate / 2.0);
        const double above = variance * (c.rate / 2.0 - 4750.0) / (c.rate / 2.0);
        EXPECT_NEAR(bandOverNoiseDb(samples, c.rate), 10.0 * std::log10(below / above), 0.6)
            << c.rate << " Hz, noise " << c.noiseDeviation;
    }
    // No band above 5000 Hz to measure, or too few samples: no figure.
    std::vector<float> slow(8192, 0.5f);
    EXPECT_EQ(bandOverNoiseDb(slow, 9600), 0.0);
    EXPECT_EQ(bandOverNoiseDb(std::span<const float>(slow).first(100), 48000), 0.0);
}

// A clean fast recording is converted with the wider pass band, a noisy one, a slow one and one
// with its quality asked for with that; the wider band's bytes differ from the default's.
TEST(CleanRecording, TakesTheWiderPassBandWhereItIsClean) {
    TempFolder folder;
    struct Case {
        const char* name;
        int rate;
        std::vector<std::string> extra;
        bool clean;
    };
    const Case cases[] = {{"clean.wav", 48000, {}, true},
                          {"thirty.wav", 48000, {"--snr", "30"}, true},
                          {"five.wav", 48000, {"--snr", "5"}, false},
                          {"slow.wav", 11025, {}, false}};
    for (const Case& c : cases) {
        synthRecording(folder, c.name, c.rate, c.extra);
        ConversionOptions wide, narrow;
        wide.quality = &audio::cleanResamplerQuality();
        narrow.quality = &audio::defaultResamplerQuality();
        Converted chosen = convertFile(folder / c.name);
        Converted wider = convertFile(folder / c.name, wide);
        Converted plain = convertFile(folder / c.name, narrow);
        ASSERT_TRUE(chosen.opened && wider.opened && plain.opened) << c.name;
        EXPECT_NE(wider.bytes, plain.bytes) << c.name;
        EXPECT_EQ(chosen.bytes, c.clean ? wider.bytes : plain.bytes) << c.name;
        // Read again, and through a pipe read as it comes (which cannot go back to the chunk the
        // choice was made by): the same choice.
        EXPECT_EQ(convertFile(folder / c.name).bytes, chosen.bytes) << c.name;
        FedPipe pipe(folder.read(c.name));
        Converted piped = convertDescriptor(pipe.readEnd());
        ASSERT_TRUE(piped.opened && !piped.failed) << c.name << ": " << piped.error.message;
        EXPECT_EQ(piped.bytes, chosen.bytes) << c.name;
    }
}

} // namespace

// The stages of tulma-synth one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "formats/sample_formats.h"
#include "synth/block_loss.h"
#include "synth/channel_image.h"
#include "synth/instrument.h"
#include "synth/modulator.h"
#include "synth/noise_source.h"
#include "synth/recording_writer.h"
#include "synth/synth_command_line.h"
#include "synth/transmission.h"

using images::GreyPicture;
using images::makePicture;

using startup::ToolRequest;

namespace {

// A true picture of `lines` lines whose every word is `level`.
GreyPicture flatTruth(int lines, uint8_t level) {
    // One byte a word and one row a line, so a picture of this kind is 2080 wide and row y holds
    // the words of transmitted line y.
    return makePicture(apt::kWordsPerLine, lines, level);
}

// The list mixes "--name value" with "--name=value", so both spellings are read in one pass, and
// the name without dashes at the end is taken as the output. The values differ from the defaults
// checked in the next test, so a setting that was skipped would show.
TEST(SynthCommandLine, ReadsEverySetting) {
    std::vector<std::string_view> arguments = {
        "--image-a", "a.png", "--image-b=b.pgm", "--rate",  "9615.38",
        "--seconds", "10.2",  "--zero-centred",  "--block", "8000",
        "--lost",    "3,2",   "--phase=45",      "--snr",   "10",
        "--ppm",     "-250",  "--ppm-drift=300", "--seed",  "9",
        "--truth",   "t.pgm", "OUT.VOC"};
    synth::SynthSettings s;
    auto read = synth::readSynthCommandLine(s, arguments);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(*read, ToolRequest::Run);
    EXPECT_EQ(s.output, "OUT.VOC");
    EXPECT_EQ(s.format, synth::RecordingFormat::Voc);
    EXPECT_EQ(s.imageA, "a.png");
    EXPECT_EQ(s.imageB, "b.pgm");
    EXPECT_DOUBLE_EQ(s.sampleRate, 9615.38);
    // Two lines go out a second: 10.2 s is 20.4 lines, which becomes 21.
    EXPECT_EQ(s.lines, 21); // 10.2 s, rounded up to whole lines
    EXPECT_TRUE(s.zeroCentred);
    EXPECT_EQ(s.blockSamples, 8000);
    // The pair "3,2" is split in the order given: the first count goes to the even blocks, the
    // second to the odd ones.
    EXPECT_EQ(s.lostEven, 3);
    EXPECT_EQ(s.lostOdd, 2);
    EXPECT_DOUBLE_EQ(s.phaseDegrees, 45.0);
    // An unset ratio reads as 0 here and fails against 10, with no access to an empty optional.
    EXPECT_DOUBLE_EQ(s.snrDb.value_or(0), 10.0);
    EXPECT_DOUBLE_EQ(s.clockPpm, -250.0);
    EXPECT_DOUBLE_EQ(s.clockPpmDrift, 300.0);
    EXPECT_EQ(s.seed, 9u);
    EXPECT_EQ(s.truthName, "t.pgm");
}

TEST(SynthCommandLine, DefaultsFollowTheFormat) {
    struct Defaults {
        std::vector<std::string_view> arguments;
        synth::RecordingFormat format;
        long block;
        std::string truth;
    };
    // The format comes from the ending unless --format is given, which wins over it ("pass.wav"
    // with BIN is a bin) and is read in either case. The true picture's name keeps the folder and
    // swaps the ending for .truth.png. The .voc default is 6 samples shorter than the others: with
    // the 6 bytes that stand before a block's samples, 32762 of them fill 32768 bytes.
    const Defaults cases[] = {
        {{"rec/pass.wav"}, synth::RecordingFormat::Wav, 32768, "rec/pass.truth.png"},
        {{"pass.bin"}, synth::RecordingFormat::Bin, 32768, "pass.truth.png"},
        {{"pass.voc"}, synth::RecordingFormat::Voc, 32762, "pass.truth.png"},
        {{"--format", "voc", "pass.raw"}, synth::RecordingFormat::Voc, 32762, "pass.truth.png"},
        {{"--format=BIN", "pass.wav"}, synth::RecordingFormat::Bin, 32768, "pass.truth.png"},
        // On standard output the true picture is written only where --truth says.
        {{"--format", "wav", "-"}, synth::RecordingFormat::Wav, 32768, ""},
        {{"--format", "wav", "--truth", "t.png", "-"}, synth::RecordingFormat::Wav, 32768, "t.png"},
    };
    for (const Defaults& c : cases) {
        // The output name comes last in these lists, so it labels the case.
        SCOPED_TRACE(std::string(c.arguments.back()));
        synth::SynthSettings s;
        auto read = synth::readSynthCommandLine(s, c.arguments);
        ASSERT_TRUE(read) << read.error().message;
        ASSERT_EQ(*read, ToolRequest::Run);
        EXPECT_EQ(s.format, c.format);
        EXPECT_EQ(s.blockSamples, c.block);
        EXPECT_EQ(s.truthName, c.truth);
        EXPECT_DOUBLE_EQ(s.sampleRate, 9600.0);
        // Zero means that no length was asked for; the length is then settled later, from the
        // pictures (the tool's own tests get 3 lines from a 3-line picture and 128 from the card).
        EXPECT_EQ(s.lines, 0);
        EXPECT_FALSE(s.snrDb.has_value());
    }
}

// The duration and the phase as they are given and as they are used.
TEST(SynthCommandLine, DurationAndPhase) {
    struct Setting {
        std::vector<std::string_view> arguments;
        long lines;
        double phase;
    };
    // Seconds turn into lines at two a second, rounded up: 1e-10 s is 2e-10 of a line and gives 1,
    // and 10000 s gives 20000. The phase is the remainder after whole turns and keeps its sign:
    // 720.5 leaves 0.5, -370 leaves -10, and 1e6 leaves 280 (2777 turns are 999720), which is not
    // folded to -80.
    const Setting cases[] = {
        {{"--seconds", "1e-10"}, 1, 0.0}, // a fraction of a line still sends that line
        {{"--seconds", "10000"}, 20000, 0.0},
        {{"--lines", "20000"}, 20000, 0.0},
        {{"--phase", "720.5"}, 0, 0.5},
        {{"--phase", "-370"}, 0, -10.0},
        {{"--phase", "1e6"}, 0, std::fmod(1e6, 360.0)},
    };
    for (const Setting& c : cases) {
        SCOPED_TRACE(std::string(c.arguments[0]) + " " + std::string(c.arguments[1]));
        synth::SynthSettings s;
        // The table is const, so a copy takes the output name, without which the command line
        // would be refused before the setting could be checked.
        std::vector<std::string_view> arguments = c.arguments;
        arguments.push_back("p.wav");
        auto read = synth::readSynthCommandLine(s, arguments);
        ASSERT_TRUE(read) << read.error().message;
        ASSERT_EQ(*read, ToolRequest::Run);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_DOUBLE_EQ(s.phaseDegrees, c.phase);
    }
}

TEST(Instrument, BlackBodiesThePrtWordsCarry) {
    // Inside the range every PRT word lies off the rails and the black body is sent within a
    // word's step (about 0.2 K); just outside it a PRT word would be at a rail. The conversion
    // typed here is NOAA-19's PRT 1 (the guide's d0, d1, d2) at count 2, half a word above the
    // rail, where the rounding to the nearest word still gives word 1.
    const double prt1HalfAWordUp = 276.6067 + 0.051111 * 2 + 1.405783e-06 * 4;
    for (products::Satellite satellite :
         {products::Satellite::Noaa15, products::Satellite::Noaa18, products::Satellite::Noaa19}) {
        SCOPED_TRACE(products::satelliteName(satellite));
        const products::SatelliteFigures& figures = products::figuresOf(satellite);
        // The range is worked out from the satellite's own figures, so its ends differ between
        // satellites. The two checks below only hold it within a plausible band; the probes that
        // follow test the ends themselves.
        synth::BlackbodyRange range = synth::carriedBlackbodies(figures);
        EXPECT_GT(range.coldest, 276.5);
        EXPECT_LT(range.warmest, 330.5);
        // A hundredth of a kelvin inside either end, and one value well between them: the ends are
        // where a PRT word comes nearest to a rail.
        for (double kelvin : {range.coldest + 0.01, 290.0, range.warmest - 0.01}) {
            synth::Instrument instrument = synth::makeInstrument(
                figures, {products::Sensor::Ch2, products::Sensor::Ch4}, kelvin);
            // 0 and 255 are the rails. A word there could stand for anything beyond the scale, so
            // a carried black body has to keep all its PRT words within 1 to 254.
            for (uint8_t word : instrument.prtWords) {
                EXPECT_GE(word, 1) << kelvin;
                EXPECT_LE(word, 254) << kelvin;
            }
            // The words are whole numbers, so the black body they describe is not quite the one
            // asked for; the instrument reports the one it really sends, less than a word's step
            // of 0.2 K away.
            EXPECT_NEAR(instrument.blackbodyKelvin, kelvin, 0.15);
        }
        // About one word's step beyond the end, enough to push a PRT word onto the rail. The PRTs
        // do not read alike, so the checks below ask for at least one word at 0 or 255, not for
        // all of them.
        synth::Instrument below = synth::makeInstrument(
            figures, {products::Sensor::Ch2, products::Sensor::Ch4}, range.coldest - 0.2);
        synth::Instrument above = synth::makeInstrument(
            figures, {products::Sensor::Ch2, products::Sensor::Ch4}, range.warmest + 0.2);
        EXPECT_TRUE(std::count(below.prtWords.begin(), below.prtWords.end(), 0) > 0);
        EXPECT_TRUE(std::count(above.prtWords.begin(), above.prtWords.end(), 255) > 0);
        // The typed conversion belongs to this satellite alone. It gives 276.6067 + 0.1022 +
        // 0.0000 = 276.7089 K, and with the spread of 0.2 K the coldest black body carried is at
        // least 276.9089 K.
        if (satellite == products::Satellite::Noaa19) {
            // PRT 1 reads 0.2 K below the black body (the spread): its lowest carried black body.
            EXPECT_GE(range.coldest, prt1HalfAWordUp + 0.2 - 1e-9);
        }
    }
}

// A channel's image is 909 words wide. 303 pixels are stretched three times, 1818 are averaged in
// pairs, and 909 pass through unchanged; the height stays as it was in the first case, where it is
// checked.
TEST(ChannelImage, FitsAnyWidthToTheChannel) {
    GreyPicture narrow = makePicture(303, 2);
    // Neighbouring pixels differ strongly, so a fit that was off by one word or blended across a
    // pixel's edge would show.
    for (int x = 0; x < 303; ++x)
        narrow.row(0)[x] = narrow.row(1)[x] = static_cast<uint8_t>(x % 2 ? 200 : 20);
    GreyPicture fitted = synth::fitToChannel(narrow);
    ASSERT_EQ(fitted.width, 909);
    ASSERT_EQ(fitted.height, 2);
    for (int x = 0; x < 909; ++x)
        EXPECT_EQ(fitted.at(x, 1), narrow.at(x / 3, 1)) << x; // three words a pixel
    GreyPicture wide = makePicture(1818, 1);
    for (int x = 0; x < 1818; ++x)
        wide.pixels[static_cast<std::size_t>(x)] = static_cast<uint8_t>(x % 2 ? 101 : 11);
    // Each pair is 11 and 101, whose mean is 56. Picking one pixel of the two would leave 11 or
    // 101 instead.
    EXPECT_EQ(synth::fitToChannel(wide).pixels, std::vector<uint8_t>(909, 56)); // pairs averaged
    GreyPicture exact = makePicture(909, 3, 7);
    EXPECT_EQ(synth::fitToChannel(exact).pixels, exact.pixels);
}

TEST(Transmission, RepeatsShortPicturesFromTheTop) {
    // The pictures have different heights, 2 and 3, and the transmission has 5 lines, so each has
    // to repeat at its own period without regard to the other.
    GreyPicture a = makePicture(909, 2), b = makePicture(909, 3, 200);
    a.row(0)[0] = 10;
    a.row(1)[0] = 20;
    GreyPicture truth =
        synth::composeTransmission(a, b, 5, {apt::staircaseLevels(), apt::staircaseLevels()});
    ASSERT_EQ(truth.width, 2080);
    ASSERT_EQ(truth.height, 5);
    // Channel A's line y is row y % 2 of its picture: rows 0, 1, 0, 1, 0.
    const uint8_t firstWords[] = {10, 20, 10, 20, 10};
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(truth.at(apt::kChannelA.image, y), firstWords[y]);
        EXPECT_EQ(truth.at(apt::kChannelB.image + 5, y), 200);
        // Words 0 and 4 lie in the sync pattern that opens a line, ahead of channel A's image.
        // They are the same on all five lines, whatever the pictures hold.
        EXPECT_EQ(truth.at(0, y), apt::kBlack);
        EXPECT_EQ(truth.at(4, y), apt::kWhite);
    }
}

TEST(Modulator, PairsOfSamplesCarryTheWordsAmplitude) {
    // At 9600 Hz the subcarrier moves a quarter cycle a sample, so two neighbours are the sine
    // and cosine of one amplitude: their distance from 128 is the word's amplitude times 127.
    for (double phase : {0.0, 30.0, 90.0}) {
        GreyPicture truth = flatTruth(2, 0);
        for (int x = 0; x < apt::kWordsPerLine; ++x)
            truth.row(1)[x] = static_cast<uint8_t>(x * 255 / 2079);
        synth::ModulatorSettings settings;
        settings.phaseDegrees = phase;
        synth::Modulator modulator = synth::makeModulator(truth, settings);
        EXPECT_EQ(synth::signalSampleCount(modulator), 9600);
        int compared = 0;
        for (long n = 4800; n + 1 < 9600; n += 37) {
            double word = static_cast<double>(n) / 9600.0 * 4160.0, next = word + 4160.0 / 9600.0;
            if (std::floor(next) != std::floor(word)) continue; // the pair straddles two words
            double first = synth::sampleAt(modulator, n) - 128.0,
                   second = synth::sampleAt(modulator, n + 1) - 128.0;
            double expected =
                127.0 * apt::wordAmplitude(truth.at(static_cast<int>(word) - 2080, 1));
            // Samples are whole levels. Rounding moves either one by up to 0.5 and their distance
            // by up to 0.71, which the tolerance of 1 covers.
            EXPECT_NEAR(std::hypot(first, second), expected, 1.0)
                << "phase " << phase << " sample " << n;
            ++compared;
        }
        // Pairs that straddle two words were skipped, roughly four in ten. Without this count the
        // test would pass even if the loop had compared nothing.
        EXPECT_GT(compared, 50);
    }
}

TEST(Modulator, ZeroCentringAndAFastClock) {
    GreyPicture truth = flatTruth(4, 255);
    synth::ModulatorSettings plain, centred, fast;
    centred.zeroCentred = true;
    fast.clockPpm = 250;
    synth::Modulator a = synth::makeModulator(truth, plain),
                     b = synth::makeModulator(truth, centred),
                     c = synth::makeModulator(truth, fast);
    // The subtraction wraps in a byte, so the result is the two's complement of the signed sample:
    // 128 becomes 0 and 127 becomes 255, which stands for -1.
    for (long n = 0; n < 50; ++n)
        EXPECT_EQ(synth::sampleAt(b, n), static_cast<uint8_t>(synth::sampleAt(a, n) - 128));
    EXPECT_EQ(synth::signalSampleCount(a), 19200);
    // 250 parts per million more than 19200 is 19204.8, and the part of a sample counts as one.
    EXPECT_EQ(synth::signalSampleCount(c), 19205); // 2 s at 9602.4 samples a second
}

// A clock whose error moves from 0 to 300 parts per million over the picture takes 150 more
// per million in all, and at the end takes its samples at the rate of a clock 300 fast.
TEST(Modulator, AClockThatDrifts) {
    GreyPicture truth = flatTruth(1800, 255);
    synth::ModulatorSettings drifting;
    drifting.clockPpmDrift = 300;
    synth::Modulator m = synth::makeModulator(truth, drifting);
    long count = synth::signalSampleCount(m);
    // The mean error is half the final one: 8640000 samples times 0.00015 adds 1296.
    EXPECT_EQ(count, 8641296); // 900 s at 9600 samples a second, 150 parts per million more
    // The signal still lasts 900 s in true time; only the number of samples changes. One second
    // in, the error has reached just a third of a part per million, so sample 9600 still falls at
    // 1 s.
    EXPECT_NEAR(synth::secondsAt(m, count), 900.0, 1e-4);
    EXPECT_NEAR(synth::secondsAt(m, 9600), 1.0, 1e-6);
    // The span of the last 9600 samples gives the rate at the end, 9602.88 a second. A clock with
    // a constant 150 would pass the count above and fail here with 9601.44.
    double lastSecond = synth::secondsAt(m, count) - synth::secondsAt(m, count - 9600);
    EXPECT_NEAR(9600.0 / lastSecond, 9600.0 * 1.0003, 0.01);
}

TEST(NoiseSource, SeededGaussian) {
    // Two sources with one seed must agree value for value, and a third with another seed must
    // part from them somewhere.
    synth::NoiseSource one = synth::makeNoiseSource(5), again = synth::makeNoiseSource(5),
                       other = synth::makeNoiseSource(6);
    double sum = 0, squares = 0;
    bool differs = false;
    const int count = 200000;
    for (int i = 0; i < count; ++i) {
        double value = synth::nextGaussian(one);
        ASSERT_EQ(value, synth::nextGaussian(again));
        // The operator |= does not stop early, so the third source moves on by one value in each
        // pass, in step with the others.
        differs |= value != synth::nextGaussian(other);
        sum += value;
        squares += value * value;
    }
    EXPECT_TRUE(differs);
    // For 200000 values the mean scatters by about 0.002 and the mean square by about 0.003, so
    // 0.01 leaves room for both. The seed is fixed, so the outcome does not vary from run to run.
    EXPECT_NEAR(sum / count, 0.0, 0.01);
    EXPECT_NEAR(squares / count, 1.0, 0.01);
}

TEST(Modulator, NoiseAtTheAskedRatio) {
    GreyPicture truth =
        synth::composeTransmission(makePicture(909, 4, 128), makePicture(909, 4, 60), 4,
                                   {apt::staircaseLevels(), apt::staircaseLevels()});
    for (double snr : {0.0, 10.0, 20.0}) {
        SCOPED_TRACE(snr);
        synth::ModulatorSettings clean, noisy;
        noisy.noisy = true;
        noisy.snrDb = snr;
        noisy.seed = 3;
        synth::Modulator quiet = synth::makeModulator(truth, clean),
                         loud = synth::makeModulator(truth, noisy);
        // The noisy signal has a smaller peak than the clean one, so the clean samples are scaled
        // by the ratio of the two peaks before they are subtracted. Otherwise the lost amplitude
        // would be counted as noise.
        double scale = loud.peak / quiet.peak, signal = 0, noise = 0;
        long count = synth::signalSampleCount(quiet);
        for (long n = 0; n < count; ++n) {
            double s = (synth::sampleAt(quiet, n) - 128.0) * scale,
                   x = synth::sampleAt(loud, n) - 128.0;
            // Both sums run over the same samples, so their ratio is the ratio of mean powers and
            // needs no division by the count.
            signal += s * s;
            noise += (x - s) * (x - s);
        }
        EXPECT_NEAR(10.0 * std::log10(signal / noise), snr, 0.3);
        // The signal gives up some of its swing so that noise on top of it has room within 8 bits.
        EXPECT_LT(loud.peak, 127.0);
    }
}

TEST(BlockLoss, DropsSamplesAfterAlternateBlocks) {
    GreyPicture truth = flatTruth(1, 200);
    synth::ModulatorSettings settings;
    settings.phaseDegrees = 10;
    synth::Modulator modulator = synth::makeModulator(truth, settings),
                     reference = synth::makeModulator(truth, settings);
    // The settings are the samples kept in a block, then those lost after an even and after an odd
    // block, counted from 0.
    std::vector<uint8_t> kept = synth::recordSamples(modulator, {1000, 3, 2});
    // 4800 samples: blocks of 1000 kept, then 3, 2, 3, 2 lost; the fifth block ends the line.
    ASSERT_EQ(kept.size(), 4800u - 10u);
    // Samples lost before each kept block, added up: 3, then 3 + 2, and so on. Kept sample 2000
    // opens block 2 and is therefore sample 2005 of the signal. The fifth block holds the
    // remaining 790.
    const long lostBefore[] = {0, 3, 5, 8, 10};
    for (std::size_t i = 0; i < kept.size(); ++i) {
        long block = static_cast<long>(i) / 1000;
        ASSERT_EQ(kept[i], synth::sampleAt(reference, static_cast<long>(i) + lostBefore[block]))
            << i;
    }
    synth::Modulator whole = synth::makeModulator(truth, settings);
    // A block longer than the signal with no losses keeps all 4800 samples.
    EXPECT_EQ(synth::recordSamples(whole, {32768, 0, 0}).size(), 4800u);
}

TEST(RecordingWriter, TheThreeFormats) {
    std::vector<uint8_t> samples(70000);
    // Multiples of 7 run through all 256 byte values before they repeat, so samples that were
    // shifted or swapped would not match.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
    // This format has no header and no blocks: the bytes are the samples themselves, and the rate
    // is not stored.
    EXPECT_EQ(synth::encodeRecording(samples, synth::RecordingFormat::Bin, 9600, 32768), samples);

    std::vector<uint8_t> wav =
        synth::encodeRecording(samples, synth::RecordingFormat::Wav, 11025, 32768);
    ASSERT_EQ(wav.size(), 44u + samples.size());
    EXPECT_TRUE(sample_formats::isMonoEightBitWav(wav.data()));
    // The rate is little-endian at byte 24 of the header; 11025 fits in its two low bytes.
    EXPECT_EQ(wav[24] | wav[25] << 8, 11025);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), wav.begin() + 44));

    // .VOC blocks of 30000: 30000, 30000, 10000, then the terminator.
    std::vector<uint8_t> voc =
        synth::encodeRecording(samples, synth::RecordingFormat::Voc, 1e6 / 104, 30000);
    auto header = sample_formats::makeVocFileHeader();
    ASSERT_TRUE(std::equal(header.begin(), header.end(), voc.begin()));
    // The .VOC file header takes 26 bytes. From here `at` walks the file and `taken` the samples.
    std::size_t at = 26, taken = 0;
    for (uint32_t count : {30000u, 30000u, 10000u}) {
        auto head = sample_formats::decodeVocBlockHead(&voc[at]);
        EXPECT_EQ(head.type, sample_formats::kVocSoundBlock);
        // The block's size counts its samples and the two bytes before them, the time constant and
        // the pack byte.
        EXPECT_EQ(head.size, count + 2);
        EXPECT_EQ(voc[at + 4], 152); // 256 - 104 us
        EXPECT_EQ(voc[at + 5], 0);   // pack: unsigned 8-bit
        EXPECT_TRUE(std::equal(samples.begin() + static_cast<long>(taken),
                               samples.begin() + static_cast<long>(taken + count),
                               voc.begin() + static_cast<long>(at + 6)));
        // Four bytes of block head and those two bytes come before the samples.
        at += 6 + count;
        taken += count;
    }
    // The terminator is a single byte and nothing follows it. The length is asserted first because
    // the next line reads that byte.
    ASSERT_EQ(voc.size(), at + 1);
    EXPECT_EQ(voc[at], sample_formats::kVocTerminator);

    // A last block of fewer than three samples is left out.
    std::vector<uint8_t> tail = synth::encodeRecording(std::vector<uint8_t>(30002, 1),
                                                       synth::RecordingFormat::Voc, 9600, 30000);
    // Of 30002 samples the first 30000 fill one block. The 2 left over get no block, so the file
    // ends with the terminator right after the first.
    EXPECT_EQ(tail.size(), 26u + 6 + 30000 + 1);
}

} // namespace

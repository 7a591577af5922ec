// Reading the telemetry of pictures of APT lines built here, whose every word is known: the
// frames, the levels made words again, the sensors named, and what a frame calibrates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "apt/apt_format.h"
#include "products/calibration_averaging.h"
#include "products/channel_id.h"
#include "products/frame_calibration.h"
#include "products/linearisation.h"
#include "products/percentile_stretch.h"
#include "products/picture_products.h"
#include "products/telemetry_frames.h"
#include "synth/instrument.h"
#include "synth/transmission.h"

using images::GreyPicture;
using images::makePicture;

namespace {

using products::Satellite;
using products::Sensor;

const synth::Instrument& noaa19Instrument() {
    static const synth::Instrument instrument = synth::makeInstrument(
        products::figuresOf(Satellite::Noaa19), {Sensor::Ch2, Sensor::Ch4}, 290.0);
    return instrument;
}

// The true picture of lines firstLine .. firstLine + lines - 1 of a transmission, as tulma's
// pixels would show it: black at `black`, white at `white`. The picture words ramp across.
GreyPicture aptPicture(int lines, int firstLine, double black, double white,
                       const synth::Instrument& instrument = noaa19Instrument()) {
    GreyPicture picture = makePicture(apt::kWordsPerLine, lines);
    std::vector<uint8_t> image(apt::kImageWords);
    for (int x = 0; x < apt::kImageWords; ++x)
        image[static_cast<std::size_t>(x)] = static_cast<uint8_t>(x % 256);
    std::span<const uint8_t, apt::kImageWords> words(image.data(), apt::kImageWords);
    for (int y = 0; y < lines; ++y) {
        std::array<uint8_t, apt::kWordsPerLine> line{};
        apt::composeLine(line, firstLine + y, words, words,
                         {instrument.channels[0].levels, instrument.channels[1].levels});
        for (int x = 0; x < apt::kWordsPerLine; ++x) {
            picture.row(y)[x] = static_cast<uint8_t>(
                std::lround(black + (white - black) * line[static_cast<std::size_t>(x)] / 255.0));
        }
    }
    return picture;
}

TEST(TelemetryFrames, FindsEveryFrameAndReadsItsWedges) {
    struct Case {
        std::string name;
        int lines, firstLine;
        std::vector<int> frameStarts; // empty: no frame found
    };
    const Case cases[] = {
        {"a frame from its start", 80, 0, {0}},
        {"a frame begun 50 lines earlier", 160, 50, {-50, 78}},
        {"wedge 1 cut short", 76, 3, {-3}},
        {"two whole frames", 256, 0, {0, 128}},
        {"wedges 1 to 8 only", 66, 0, {}},
        {"no staircase whole", 60, 100, {}},
    };
    const synth::Instrument& instrument = noaa19Instrument();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<products::TelemetryFrame> frames =
            products::readTelemetry(aptPicture(c.lines, c.firstLine, 23.0, 179.0));
        ASSERT_EQ(frames.size(), c.frameStarts.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(frames[f].firstLine, c.frameStarts[f]);
            for (apt::Channel channel : {apt::Channel::A, apt::Channel::B}) {
                const apt::TelemetryLevels& sent =
                    instrument.channels[channel == apt::Channel::A ? 0 : 1].levels;
                for (int wedge = 1; wedge <= apt::kWedgesPerFrame; ++wedge) {
                    const products::WedgeReading& reading = frames[f].wedge(channel, wedge);
                    int first = std::max(0, c.frameStarts[f] + (wedge - 1) * 8),
                        last = std::min(c.lines, c.frameStarts[f] + wedge * 8);
                    EXPECT_EQ(reading.lines, std::max(0, last - first)) << wedge;
                    if (reading.lines > 0) {
                        EXPECT_NEAR(
                            reading.level,
                            23.0 + 156.0 * sent.wedges[static_cast<std::size_t>(wedge - 1)] / 255.0,
                            0.5)
                            << wedge;
                    }
                }
                EXPECT_NEAR(frames[f].channel(channel).space.level,
                            23.0 + 156.0 * sent.space / 255.0, 0.5);
            }
        }
    }
    EXPECT_TRUE(products::readTelemetry(aptPicture(128, 0, 0, 255)).front().whole());
    EXPECT_FALSE(
        products::readTelemetry(aptPicture(123, 0, 0, 255)).front().whole()); // 3 lines of wedge 16
}

TEST(TelemetryFrames, FindNothingInNoise) {
    GreyPicture noise = makePicture(apt::kWordsPerLine, 300);
    std::mt19937 random(5);
    for (uint8_t& p : noise.pixels) p = static_cast<uint8_t>(random());
    EXPECT_TRUE(products::readTelemetry(noise).empty());
    EXPECT_TRUE(products::readTelemetry(makePicture(1040, 200)).empty());
}

// A channel's wedges when the picture shows word w as response(w).
template <typename Response>
products::ChannelWedges wedgesShowing(Response response) {
    products::ChannelWedges wedges{};
    for (int wedge = 1; wedge <= apt::kWedgesPerFrame; ++wedge) {
        wedges[static_cast<std::size_t>(wedge - 1)] = {
            response(wedge <= 9 ? apt::wedgeLevel(wedge) : 100), 8};
    }
    return wedges;
}

TEST(LevelMap, TurnsLevelsBackIntoWords) {
    // A straight response whose levels are rounded: the fitted curve is right to well within a
    // word.
    auto rounded = [](double w) { return std::round(23.0 + 155.0 * w / 255.0); };
    auto straight = products::LevelMap::fromWedges(wedgesShowing(rounded));
    ASSERT_TRUE(straight.has_value());
    for (int w = 0; w <= 255; w += 5)
        EXPECT_NEAR(straight->word(23.0 + 155.0 * w / 255.0), w, 0.6) << w;
    EXPECT_NEAR(straight->black(), 23.0, 0.5);
    EXPECT_NEAR(straight->white(), 178.0, 0.5);

    // Noise adds its power to the subcarrier's: levels sqrt(amplitude^2 + noise^2) are followed
    // too.
    auto noisy = [](double w) {
        return std::sqrt(std::pow(23.0 + 155.0 * w / 255.0, 2) + 30.0 * 30.0);
    };
    auto curved = products::LevelMap::fromWedges(wedgesShowing(noisy));
    ASSERT_TRUE(curved.has_value());
    for (int w = 0; w <= 255; w += 5) EXPECT_NEAR(curved->word(noisy(w)), w, 1e-6) << w;

    // Levels that climb in steps, as when the samples round each amplitude and the demodulator
    // the level: a level a wedge shows is that wedge's word (the thermometer wedges lie beside
    // wedge 2), and every other level stays within a step of 2.3 words and a rounding of its words.
    auto stepped = [](double w) {
        return std::round(23.0 + 155.0 * 2.3 * std::round(w / 2.3) / 255.0);
    };
    auto steps = products::LevelMap::fromWedges(wedgesShowing(stepped));
    ASSERT_TRUE(steps.has_value());
    for (int wedge = 1; wedge <= 9; ++wedge)
        EXPECT_NEAR(steps->word(stepped(apt::wedgeLevel(wedge))), apt::wedgeLevel(wedge), 1e-9)
            << wedge;
    for (int w = 0; w <= 255; ++w) EXPECT_NEAR(steps->word(stepped(w)), w, 3.0) << w;

    // A response with a kink is followed wedge by wedge: each wedge's level gives its word exactly.
    auto bent = [](double w) { return w < 128 ? 20.0 + 0.3 * w : 58.4 + 1.2 * (w - 128); };
    auto followed = products::LevelMap::fromWedges(wedgesShowing(bent));
    ASSERT_TRUE(followed.has_value());
    for (int wedge = 1; wedge <= 9; ++wedge)
        EXPECT_NEAR(followed->word(bent(apt::wedgeLevel(wedge))), apt::wedgeLevel(wedge), 1e-9);

    // White cut off at 255: the line through the other wedges still holds below.
    auto clipped = [](double w) { return std::min(255.0, 20.0 + 300.0 * w / 255.0); };
    auto cut = products::LevelMap::fromWedges(wedgesShowing(clipped));
    ASSERT_TRUE(cut.has_value());
    for (int w = 0; w <= 190; w += 10) EXPECT_NEAR(cut->word(clipped(w)), w, 0.5) << w;

    // Levels that fall as the words rise, or a wedge not read, give no map.
    EXPECT_FALSE(products::LevelMap::fromWedges(wedgesShowing([](double w) {
                     return 200.0 - w / 2;
                 })).has_value());
    products::ChannelWedges unread = wedgesShowing(rounded);
    unread[8].lines = 3;
    EXPECT_FALSE(products::LevelMap::fromWedges(unread).has_value());
}

TEST(ChannelId, WedgeSixteenNamesTheSensor) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0); // wedges 19 levels apart
    for (Sensor sensor :
         {Sensor::Ch1, Sensor::Ch2, Sensor::Ch3A, Sensor::Ch3B, Sensor::Ch4, Sensor::Ch5}) {
        SCOPED_TRACE(std::string(products::sensorName(sensor)));
        products::ChannelWedges wedges =
            wedgesShowing([&](double w) { return 30.0 + 0.6 * w + jitter(random); });
        wedges[15] = {30.0 + 0.6 * apt::wedgeLevel(products::idWedgeOf(sensor)) + jitter(random),
                      8};
        EXPECT_EQ(products::identifySensor(wedges), sensor);
        wedges[15].lines = 2;
        EXPECT_FALSE(products::identifySensor(wedges).has_value());
    }
}

TEST(FrameCalibration, GivesBackWhatTheInstrumentSent) {
    for (Satellite satellite : {Satellite::Noaa15, Satellite::Noaa18, Satellite::Noaa19}) {
        SCOPED_TRACE(products::satelliteName(satellite));
        const products::SatelliteFigures& figures = products::figuresOf(satellite);
        synth::Instrument instrument =
            synth::makeInstrument(figures, {Sensor::Ch3B, Sensor::Ch5}, 284.0);
        // Levels that are the words themselves, so that every figure comes back exactly.
        GreyPicture picture = aptPicture(140, 0, 0.0, 255.0, instrument);
        std::vector<products::TelemetryFrame> frames = products::readTelemetry(picture);
        ASSERT_EQ(frames.size(), 2u);
        auto levels = products::PictureLevels::fromFrames(frames, picture.height);
        ASSERT_TRUE(levels.has_value());
        auto calibration = products::calibrateFrame(frames[0], *levels, 0, figures);
        ASSERT_TRUE(calibration.has_value());
        EXPECT_NEAR(calibration->blackbodyKelvin, instrument.blackbodyKelvin, 1e-9);
        EXPECT_NEAR(instrument.blackbodyKelvin, 284.0, 0.1) << "the PRT words round to 0.2 K";
        for (std::size_t c = 0; c < 2; ++c) {
            const synth::InstrumentChannel& sent = instrument.channels[c];
            auto channel = c == 0 ? apt::Channel::A : apt::Channel::B;
            auto thermal = products::thermalCalibration(
                *calibration, channel, products::thermalBand(figures, sent.sensor));
            ASSERT_TRUE(thermal.has_value());
            EXPECT_NEAR(thermal->spaceCount, 4.0 * sent.levels.space, 1e-9);
            EXPECT_NEAR(thermal->blackbodyCount, 4.0 * sent.levels.wedges[14], 1e-9);
            for (int word = 20; word < 230; word += 15) {
                EXPECT_NEAR(products::sceneTemperature(*thermal, 4.0 * word),
                            synth::temperatureOfWord(sent, static_cast<uint8_t>(word)), 1e-9)
                    << word;
            }
        }
        // The second frame holds only its first twelve lines: no calibration of its own.
        EXPECT_FALSE(products::calibrateFrame(frames[1], *levels, 1, figures).has_value());
    }
}

TEST(Linearisation, MakesTheLevelsWordsOrElseThePercentilesServe) {
    GreyPicture picture = aptPicture(80, 0, 23.0, 179.0);
    auto levels =
        products::PictureLevels::fromFrames(products::readTelemetry(picture), picture.height);
    ASSERT_TRUE(levels.has_value());
    products::lineariseWords(picture, *levels);
    GreyPicture truth = aptPicture(80, 0, 0.0, 255.0);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        ASSERT_NEAR(picture.pixels[i], truth.pixels[i], 2) << i;

    // Two frames whose levels differ, as when the signal grows stronger: each line takes its own
    // frame's map, in the grey picture and in the temperatures alike.
    GreyPicture changing = aptPicture(256, 0, 23.0, 179.0);
    GreyPicture stronger = aptPicture(128, 128, 50.0, 220.0);
    std::copy(stronger.pixels.begin(), stronger.pixels.end(),
              changing.pixels.begin() + 128 * apt::kWordsPerLine);
    GreyPicture changingTruth = aptPicture(256, 0, 0.0, 255.0);
    auto changingLevels =
        products::PictureLevels::fromFrames(products::readTelemetry(changing), changing.height);
    ASSERT_TRUE(changingLevels.has_value());
    ASSERT_EQ(changingLevels->framesWithMaps(), 2);
    GreyPicture linearised = changing;
    products::lineariseWords(linearised, *changingLevels);
    for (std::size_t i = 0; i < linearised.pixels.size(); ++i)
        ASSERT_NEAR(linearised.pixels[i], changingTruth.pixels[i], 2) << i;
    products::ProductSettings settings;
    settings.satellite = Satellite::Noaa19;
    settings.product = products::Product::Temperature;
    settings.keepTemperatures = true;
    auto made = products::makeProducts(changing, settings);
    ASSERT_TRUE(made) << made.error().message;
    const products::TemperatureTable& kelvin = *made->temperatures;
    const synth::InstrumentChannel& thermal = noaa19Instrument().channels[1];
    int compared = 0;
    for (int y = 0; y < kelvin.lines; ++y) {
        for (int x = 0; x < kelvin.width; ++x) {
            double sent =
                synth::temperatureOfWord(thermal, changingTruth.at(apt::kChannelB.image + x, y));
            if (!(sent >= 230.0 && sent <= 320.0)) continue; // the range the calibration is held to
            ASSERT_NEAR(kelvin.kelvin[static_cast<std::size_t>(y * kelvin.width + x)], sent, 1.5)
                << x << "," << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, kelvin.width * kelvin.lines / 4);

    // 200 values 50..249: the 1st percentile is 52, the 99th 248.
    GreyPicture plain = makePicture(100, 2);
    for (int i = 0; i < 200; ++i)
        plain.pixels[static_cast<std::size_t>(i)] = static_cast<uint8_t>(50 + i);
    products::PercentileStretch fallback = products::stretchPercentiles(plain);
    EXPECT_EQ(fallback.black, 52.0);
    EXPECT_EQ(fallback.white, 248.0);
    EXPECT_EQ(plain.pixels.front(), 0);
    EXPECT_EQ(plain.pixels.back(), 255);
    EXPECT_EQ(plain.pixels[100], std::lround((150 - 52) * 255.0 / (248 - 52)));
}

} // namespace

namespace {

// A frame whose wedges 1 to 6 stand at the staircase's levels and wedge 16 at `idLevel`, each
// read with the standard error `error`.
products::TelemetryFrame frameNaming(double idLevel, double error) {
    products::TelemetryFrame frame;
    for (auto& channel : frame.channels) {
        for (int w = 1; w <= apt::kWedgesPerFrame; ++w) {
            double level = w <= 9 ? apt::wedgeLevel(w) : 100.0;
            channel.wedges[static_cast<std::size_t>(w - 1)] = {w == 16 ? idLevel : level, 8, error};
        }
    }
    return frame;
}

TEST(ChannelId, ANoisyFrameIsReadOverItsNeighbours) {
    const double four = apt::wedgeLevel(4), five = apt::wedgeLevel(5);
    // Three frames whose wedge 16 lies a little to the side of 4; the middle one a little
    // past the midpoint towards 5, its reading as noisy as its distance from the midpoint.
    std::vector<products::TelemetryFrame> frames = {frameNaming(four + 2, 1.0),
                                                    frameNaming((four + five) / 2 + 1, 3.0),
                                                    frameNaming(four + 3, 1.0)};
    products::SensorReading alone = products::identifySensorAround(frames, 0, apt::Channel::A);
    EXPECT_EQ(alone.sensor, Sensor::Ch4);
    EXPECT_TRUE(alone.sure);
    EXPECT_EQ(alone.framesRead, 1);
    products::SensorReading noisy = products::identifySensorAround(frames, 1, apt::Channel::B);
    EXPECT_EQ(noisy.sensor, Sensor::Ch4) << "wedge 16 alone is nearer 5, but within its noise";
    EXPECT_EQ(noisy.framesRead, 3);
    // A clean frame past the midpoint is 5, whatever its neighbours say.
    frames[1] = frameNaming(five - 1, 0.2);
    EXPECT_EQ(products::identifySensorAround(frames, 1, apt::Channel::A).sensor, Sensor::Ch5);
    EXPECT_EQ(products::identifySensorAround(frames, 1, apt::Channel::A).framesRead, 1);
}

products::FrameCalibration calibrationWith(double prtCount, double space, double blackbody) {
    const products::SatelliteFigures& figures = products::figuresOf(Satellite::Noaa19);
    products::FrameCalibration frame;
    frame.prtCounts.fill(prtCount);
    for (std::size_t i = 0; i < 4; ++i)
        frame.prtKelvin[i] = products::prtTemperature(figures.prt[i], prtCount);
    frame.blackbodyKelvin = products::blackbodyTemperature(figures, frame.prtCounts);
    frame.channels[1] = products::ChannelCounts{space, blackbody};
    return frame;
}

TEST(CalibrationAveraging, AsManyFramesAsTheScatterCallsFor) {
    // A clean pass: the frames agree to a hundredth of a kelvin, and none is averaged.
    std::vector<std::optional<products::FrameCalibration>> clean;
    for (int f = 0; f < 8; ++f) clean.push_back(calibrationWith(260.0 + (f % 2) * 0.2, 990, 400));
    EXPECT_EQ(products::frameReachFor(clean), 0);
    // A weak pass: the PRT counts jump by 7 (0.358 K) from frame to frame about a steady 260.
    // A frame's noise is then 0.358 / (0.6745 sqrt 2) = 0.375 K, and (0.375 / 0.15)^2 = 6.25
    // frames call for 3 on each side.
    std::vector<std::optional<products::FrameCalibration>> weak;
    for (double jump : {3.5, -3.5, 3.5, -3.5, 3.5, -3.5, 3.5, -3.5, 3.5, -3.5})
        weak.push_back(calibrationWith(260.0 + jump, 990 + jump, 400 - jump));
    EXPECT_EQ(products::frameReachFor(weak), 3);
    // Frames whose telemetry is lost do not count.
    weak[2]->prtsAtRails = true;
    weak[2]->blackbodyKelvin = 400;
    EXPECT_EQ(products::frameReachFor(weak), 3);
}

// Frames whose wedges read as 20 + 0.8 word, each 8 lines of a small error, with PRT words that
// jump about a steady 65.5 (290 K) and back scans of channel B about 120.
products::TelemetryFrame frameWith(double prtJump, double backScan) {
    products::TelemetryFrame frame;
    auto level = [](double word) { return 20.0 + 0.8 * word; };
    for (auto& channel : frame.channels) {
        for (int w = 1; w <= apt::kWedgesPerFrame; ++w) {
            const double word = w <= apt::kZeroModulationWedge ? apt::wedgeLevel(w)
                                : w < products::kBackScanWedge ? 65.5 + prtJump
                                                               : 100.0;
            channel.wedges[static_cast<std::size_t>(w - 1)] = {level(word), 8, 0.05};
        }
        channel.space = {level(250.0), 128, 0.0};
    }
    frame.channels[1].wedges[products::kBackScanWedge - 1].level = level(backScan);
    return frame;
}

TEST(CalibrationAveraging, TheWedgesOverTheFramesTheScatterCallsFor) {
    const products::SatelliteFigures& figures = products::figuresOf(Satellite::Noaa19);
    const double jumps[] = {0.875,  -0.875, 0.875,  -0.875, 0.875,
                            -0.875, 0.875,  -0.875, 0.875,  -0.875};
    std::vector<products::TelemetryFrame> frames;
    std::vector<std::optional<products::FrameCalibration>> calibrations;
    std::vector<std::array<std::optional<Sensor>, 2>> sensors;
    for (double jump : jumps) {
        frames.push_back(frameWith(jump, 120.0 + jump));
        sensors.push_back({Sensor::Ch2, Sensor::Ch4});
    }
    // The last frame's channel B carries 5: its back scan stays its own.
    sensors.back()[1] = Sensor::Ch5;
    frames.back().channels[1].wedges[products::kBackScanWedge - 1].level = 20.0 + 0.8 * 140.0;
    for (const products::TelemetryFrame& frame : frames) {
        std::array<std::optional<products::LevelMap>, 2> maps;
        for (std::size_t c = 0; c < 2; ++c)
            maps[c] = products::LevelMap::fromWedges(frame.channels[c].wedges);
        ASSERT_TRUE(maps[0] && maps[1]);
        calibrations.push_back(products::calibrateFrame(frame, {&*maps[0], &*maps[1]}, figures));
        ASSERT_TRUE(calibrations.back().has_value());
    }
    // Each frame alone: its PRT words as they jumped, 7 counts (0.36 K) apart, which calls for
    // 3 frames on each side.
    EXPECT_NEAR(calibrations[0]->prtCounts[0], 4 * 66.375, 1e-6);
    EXPECT_NEAR(calibrations[1]->prtCounts[0], 4 * 64.625, 1e-6);
    const int reach = products::frameReachFor(calibrations);
    ASSERT_EQ(reach, 3);
    products::averageWedgesOverFrames(calibrations, frames, sensors, figures, reach);
    const int window = 2 * reach + 1;
    // A frame in the middle is the mean of the frames within reach, its words of the mean levels.
    const auto mean = [&](long first, long last) {
        double sum = 0;
        for (long g = first; g <= last; ++g) sum += 65.5 + jumps[g];
        return sum / static_cast<double>(last - first + 1);
    };
    EXPECT_EQ(calibrations[4]->framesAveraged, window);
    EXPECT_NEAR(calibrations[4]->prtCounts[0], 4 * mean(4 - reach, 4 + reach), 1e-6);
    const double steady = products::prtTemperature(figures.prt[0], 4 * 65.5);
    for (const auto& frame : calibrations) EXPECT_NEAR(frame->prtKelvin[0], steady, 0.2);
    // Near the ends as many frames as in the middle: the window slides inwards.
    EXPECT_EQ(calibrations[0]->framesAveraged, window);
    EXPECT_NEAR(calibrations[0]->prtCounts[0], 4 * mean(0, window - 1), 1e-6);
    EXPECT_EQ(calibrations[9]->framesAveraged, window);
    // Channel B's back scan over the frames that name the same sensor: 4 reads 120 about its
    // jumps, the last frame's 5 only itself.
    EXPECT_NEAR(calibrations[4]->channels[1]->blackbody,
                4 * (mean(4 - reach, 4 + reach) - 65.5 + 120.0), 1e-6);
    EXPECT_NEAR(calibrations[9]->channels[1]->blackbody, 4 * 140.0, 1e-6);
    EXPECT_NEAR(calibrations[4]->channels[1]->space, 4 * 250.0, 1e-6);
}

// A weak signal lifts every level by the noise's power, so that the zero-modulation wedge and
// wedge 1 crowd together over the noise's floor: levels whose squares are a quadratic in the
// word. A fit through wedges each off by their noise serves, where the pieces between the noisy
// wedges themselves would bend a PRT word that lies near wedge 2 by several words.
TEST(Linearisation, AWeakSignalsWedgesFittedWithinTheirNoise) {
    auto level = [](double word) { return std::sqrt(0.09 * word * word + 37.0 * 37.0); };
    // Wedge 2 (word 63) read 1.2 levels low, the others off by their noise too.
    const double off[] = {0.4, -1.2, 0.5, -0.3, 0.6, -0.5, 0.3, -0.4, 0.2};
    products::ChannelWedges wedges{};
    for (int w = 1; w <= apt::kZeroModulationWedge; ++w)
        wedges[static_cast<std::size_t>(w - 1)] = {level(apt::wedgeLevel(w)) + off[w - 1], 8, 0.5};
    auto map = products::LevelMap::fromWedges(wedges);
    ASSERT_TRUE(map.has_value());
    for (double word : {50.0, 65.5, 80.0, 150.0})
        EXPECT_NEAR(map->word(level(word)), word, 2.5) << word;
}

} // namespace

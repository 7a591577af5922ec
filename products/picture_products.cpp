#include "products/picture_products.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

#include "apt/apt_format.h"
#include "denoise/local_wiener.h"
#include "denoise/word_noise.h"
#include "formats/formatted.h"
#include "products/calibration_averaging.h"
#include "products/calibration_figures.h"
#include "products/channel_id.h"
#include "products/colour_maps.h"
#include "products/enhancement.h"
#include "products/frame_calibration.h"
#include "products/legend.h"
#include "products/linearisation.h"
#include "products/percentile_stretch.h"
#include "products/sensor_track.h"
#include "products/telemetry_frames.h"
#include "products/telemetry_report.h"
#include "products/visible_calibration.h"
#include "products/visible_figures.h"
#include "threads/work_beside.h"

using images::ColourPicture;
using images::GreyPicture;
using images::makeColourPicture;
using images::makePicture;

namespace products {

namespace {

// The coldness of the composite: 0 at this temperature or warmer, 1 at kColdest or colder.
constexpr double kWarmest = 300.0, kColdest = 230.0;
// Without a calibration the infrared words stand in: on the count line of an AVHRR channel 4 a
// scene of some 300 K sends a word of about 0.35 of full scale, one of 230 K about 0.75.
constexpr double kWarmWord = 0.35, kColdWord = 0.75;

std::size_t indexOf(apt::Channel channel) { return channel == apt::Channel::A ? 0 : 1; }
char letterOf(apt::Channel channel) { return channel == apt::Channel::A ? 'A' : 'B'; }
int imageStart(apt::Channel channel) {
    return channel == apt::Channel::A ? apt::kChannelA.image : apt::kChannelB.image;
}

std::string channelText(apt::Channel channel, Sensor sensor) {
    return std::string("channel ") + letterOf(channel) + " (" + std::string(sensorName(sensor)) +
           ")";
}

tulma::Unexpected<ProductError> failure(ProductProblem problem, std::string message) {
    return tulma::fail(ProductError{problem, std::move(message)});
}

// Everything read from the telemetry, shared by the products.
struct Reading {
    std::vector<TelemetryFrame> frames;
    std::optional<PictureLevels> levels;
    SensorTrack track; // per frame the sensors, and per channel the one most frames name
    std::vector<std::optional<FrameCalibration>> calibrations; // per frame, with a satellite

    const ChannelSensors& identity() const { return track.main; }
};

Reading readAll(const GreyPicture& picture, const std::optional<Satellite>& satellite) {
    Reading reading;
    reading.frames = readTelemetry(picture);
    reading.levels = PictureLevels::fromFrames(reading.frames, picture.height);
    reading.track = trackSensors(reading.frames);
    for (std::size_t f = 0; f < reading.frames.size(); ++f) {
        std::optional<FrameCalibration> calibration;
        if (satellite && reading.levels)
            calibration =
                calibrateFrame(reading.frames[f], *reading.levels, f, figuresOf(*satellite));
        reading.calibrations.push_back(calibration);
    }
    if (satellite) {
        averageWedgesOverFrames(reading.calibrations, reading.frames, reading.track.perFrame,
                                figuresOf(*satellite), frameReachFor(reading.calibrations));
    }
    return reading;
}

// The channel that carries a sensor of the wanted kind: the sensors in `preference` order, B
// before A where both carry the same.
std::optional<apt::Channel> channelWith(const ChannelSensors& identity,
                                        const std::array<Sensor, 3>& preference) {
    for (Sensor sensor : preference) {
        for (apt::Channel channel : {apt::Channel::B, apt::Channel::A}) {
            if (identity[indexOf(channel)] == sensor) return channel;
        }
    }
    return std::nullopt;
}

constexpr std::array<Sensor, 3> kThermalPreference = {Sensor::Ch4, Sensor::Ch5, Sensor::Ch3B};
constexpr std::array<Sensor, 3> kVisiblePreference = {Sensor::Ch2, Sensor::Ch1, Sensor::Ch3A};

// Where a line's values come from: the numbers of its level map and of its calibration frame.
using TableSource = std::pair<std::size_t, std::size_t>;

// One value per picture word of a channel, line by line: `perLevel` gives for a line the value
// of each of the 256 levels the picture can show. Lines of the same `sourceOf` share one table,
// worked out for the first of them: the lines of one frame follow each other.
std::vector<double> channelValues(const GreyPicture& picture, apt::Channel channel,
                                  const std::function<TableSource(int)>& sourceOf,
                                  const std::function<std::array<double, 256>(int)>& perLevel) {
    std::vector<double> values(static_cast<std::size_t>(apt::kImageWords) *
                               static_cast<std::size_t>(picture.height));
    std::optional<TableSource> source;
    std::array<double, 256> table{};
    for (int y = 0; y < picture.height; ++y) {
        if (source != sourceOf(y)) {
            source = sourceOf(y);
            table = perLevel(y);
        }
        const uint8_t* row = picture.row(y) + imageStart(channel);
        double* out = values.data() + static_cast<std::size_t>(y) * apt::kImageWords;
        for (int x = 0; x < apt::kImageWords; ++x) out[x] = table[row[x]];
    }
    return values;
}

// "calibration: channel 4 of NOAA-18 from KLM User's Guide, Table D.4-3 (...); ..."
std::string thermalSourceNote(Satellite satellite, Sensor sensor) {
    std::vector<std::string> sources = thermalSources(figuresOf(satellite), sensor);
    std::string note = "calibration: channel " + std::string(sensorName(sensor)) + " of " +
                       satelliteName(satellite) + " from ";
    for (std::size_t i = 0; i < sources.size(); ++i) note += (i ? "; " : "") + sources[i];
    return note;
}

struct ThermalWords {
    apt::Channel channel;
    Sensor sensor; // the one most frames name
    std::vector<double> kelvin;
    long beyondSight = 0; // words whose temperature the sensor cannot see, left without one
};

constexpr std::size_t kNoTable = std::numeric_limits<std::size_t>::max();

std::array<double, 256> notANumberTable() {
    std::array<double, 256> table{};
    table.fill(std::numeric_limits<double>::quiet_NaN());
    return table;
}

tulma::Result<ThermalWords, ProductError> thermalWords(const GreyPicture& picture,
                                                       const Reading& reading, Satellite satellite,
                                                       const char* product) {
    if (reading.frames.empty() || !reading.levels) {
        return failure(ProductProblem::NoFrame,
                       std::string(product) +
                           " needs a telemetry frame, whose wedges calibrate the "
                           "infrared channel; " +
                           describeNoFrame(picture.height));
    }
    auto channel = channelWith(reading.identity(), kThermalPreference);
    if (!channel) {
        return failure(
            ProductProblem::NoThermalChannel,
            std::string(product) +
                " needs an infrared channel (3B, 4 or 5), and the telemetry names none: " +
                describeSensors(reading.identity()));
    }
    const std::size_t c = indexOf(*channel);
    Sensor sensor = *reading.identity()[c];
    // Each frame is calibrated with the sensor it names itself.
    std::vector<std::optional<ThermalCalibration>> calibrations;
    bool lost = false;
    for (std::size_t f = 0; f < reading.frames.size(); ++f) {
        const auto& frame = reading.calibrations[f];
        const auto& own = reading.track.perFrame[f][c];
        lost |= frame && frame->prtsAtRails;
        bool usable = frame && own && isThermal(*own);
        calibrations.push_back(
            usable ? thermalCalibration(*frame, *channel, thermalBand(figuresOf(satellite), *own))
                   : std::nullopt);
    }
    // A line takes its sensor from its nearest frame, and its calibration from the nearest frame of
    // that sensor; lines of a visible sensor have no temperature.
    std::vector<std::size_t> frameOfLine;
    bool any = false;
    for (int y = 0; y < picture.height; ++y) {
        auto own = sensorOfLine(reading.track, reading.frames, *channel, y);
        std::optional<std::size_t> frame;
        if (own && isThermal(*own)) {
            frame = nearestFrame(reading.frames, y, [&](std::size_t f) {
                return calibrations[f].has_value() && reading.track.perFrame[f][c] == own;
            });
        }
        frameOfLine.push_back(frame.value_or(kNoTable));
        any |= frame.has_value();
    }
    if (!any && lost) {
        return failure(
            ProductProblem::LostTelemetry,
            std::string(product) +
                " needs the black body's temperature, and the PRT wedges (10 to 13) of " +
                "every frame read at a rail (word 0 or 255): the telemetry was lost");
    }
    if (!any) {
        return failure(
            ProductProblem::NoCalibration,
            std::string(product) +
                " needs the PRT wedges (10 to 13), the back scan (wedge 15) and the space "
                "view of " +
                channelText(*channel, sensor) + ", and no frame shows them all");
    }
    ThermalWords words{*channel, sensor, {}, 0};
    auto source = [&](int y) {
        return TableSource{reading.levels->mapNumber(*channel, y),
                           frameOfLine[static_cast<std::size_t>(y)]};
    };
    words.kelvin = channelValues(picture, *channel, source, [&](int y) {
        const std::size_t frame = frameOfLine[static_cast<std::size_t>(y)];
        if (frame == kNoTable) return notANumberTable();
        const LevelMap& map = reading.levels->map(*channel, y);
        const ThermalCalibration& calibration = *calibrations[frame];
        std::array<double, 256> table{};
        for (std::size_t level = 0; level < table.size(); ++level) {
            double kelvin =
                sceneTemperature(calibration, countOfWord(map.word(static_cast<double>(level))));
            // Beyond what the sensor sees, a word tells of noise or a fault, not of the scene:
            // marked here, counted and left without a temperature below.
            bool seen = !std::isfinite(kelvin) ||
                        (kelvin >= kInfraredSight.coldest && kelvin <= kInfraredSight.warmest);
            table[level] = seen ? kelvin : std::numeric_limits<double>::infinity();
        }
        return table;
    });
    for (double& kelvin : words.kelvin) {
        if (std::isinf(kelvin))
            kelvin = std::numeric_limits<double>::quiet_NaN(), ++words.beyondSight;
    }
    return words;
}

GreyPicture gridPicture(const std::vector<double>& values, int lines,
                        const std::function<double(double)>& level) {
    GreyPicture picture = makePicture(apt::kImageWords, lines);
    for (std::size_t i = 0; i < values.size(); ++i) {
        double v = level(values[i]);
        picture.pixels[i] =
            static_cast<uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 255.0)));
    }
    return picture;
}

ColourPicture withLegendBelow(const ColourPicture& picture, const ColourPicture& legend) {
    ColourPicture both = makeColourPicture(picture.width, picture.height + legend.height);
    std::copy(picture.pixels.begin(), picture.pixels.end(), both.pixels.begin());
    std::copy(legend.pixels.begin(), legend.pixels.end(),
              both.pixels.begin() + static_cast<std::ptrdiff_t>(picture.pixels.size()));
    return both;
}

// A channel's picture words as shares of full brightness (0..1): words from the wedges where
// the picture has a frame, else the channel's own percentiles.
std::vector<double> brightness(const GreyPicture& picture, const Reading& reading,
                               apt::Channel channel) {
    if (reading.levels) {
        auto source = [&](int y) { return TableSource{reading.levels->mapNumber(channel, y), 0}; };
        return channelValues(picture, channel, source, [&](int y) {
            const LevelMap& map = reading.levels->map(channel, y);
            std::array<double, 256> table{};
            for (std::size_t level = 0; level < table.size(); ++level)
                table[level] = map.word(static_cast<double>(level)) / 255.0;
            return table;
        });
    }
    GreyPicture stretched = picture;
    stretchPercentiles(stretched, imageStart(channel), imageStart(channel) + apt::kImageWords);
    return channelValues(
        stretched, channel, [](int) { return TableSource{}; },
        [](int) {
            std::array<double, 256> table{};
            for (std::size_t level = 0; level < table.size(); ++level)
                table[level] = static_cast<double>(level) / 255.0;
            return table;
        });
}

void addTelemetryReport(PictureProducts& out, const Reading& reading, int lines) {
    if (reading.frames.empty()) {
        out.report.push_back("telemetry: " + describeNoFrame(lines));
        return;
    }
    for (std::size_t f = 0; f < reading.frames.size(); ++f) {
        for (std::string& line :
             describeFrame(reading.frames[f], static_cast<int>(f + 1), reading.track.perFrame[f],
                           reading.calibrations[f])) {
            out.report.push_back(std::move(line));
        }
    }
}

void makeGreyPicture(GreyPicture picture, const Reading& reading, const ProductSettings& settings,
                     PictureProducts& out) {
    if (settings.normalize && reading.levels) {
        lineariseWords(picture, *reading.levels);
        const LevelMap& a = reading.levels->map(apt::Channel::A, 0);
        const LevelMap& b = reading.levels->map(apt::Channel::B, 0);
        out.facts.wedgeContrast = std::array<PercentileStretch, 2>{
            PercentileStretch{a.black(), a.white()}, PercentileStretch{b.black(), b.white()}};
        out.facts.wedgeFrames = reading.levels->framesWithMaps();
        out.report.push_back(formatted(
            "contrast: from the telemetry wedges of %d frame%s, channel A black %.1f, white %.1f, "
            "channel B black %.1f, white %.1f",
            reading.levels->framesWithMaps(), reading.levels->framesWithMaps() == 1 ? "" : "s",
            a.black(), a.white(), b.black(), b.white()));
    } else if (settings.normalize) {
        const PercentileStretch stretch = stretchPercentiles(picture);
        out.facts.percentileContrast = stretch;
        out.report.push_back(describeStretch(stretch));
    }
    orientAptPicture(picture, settings.orientation);
    if (settings.equalize) equalizeChannels(picture);
    if (settings.gamma != 1.0) applyGamma(picture, settings.gamma);
    // Both halves are the whole picture: it is handed on, not copied.
    out.grey = settings.half == PictureHalf::Both ? std::move(picture)
                                                  : selectChannel(picture, settings.half);
}

void makeTemperature(const GreyPicture& picture, const ThermalWords& words,
                     const ProductSettings& settings, PictureProducts& out) {
    auto [low, high] = spanOf(words.kelvin);
    TemperatureScale scale = scaleFor({low, high});
    ColourPicture coloured = makeColourPicture(apt::kImageWords, picture.height);
    for (std::size_t i = 0; i < words.kelvin.size(); ++i) {
        coloured.set(static_cast<int>(i % apt::kImageWords), static_cast<int>(i / apt::kImageWords),
                     colourOf(scale, words.kelvin[i]));
    }
    orientGrid(coloured.pixels, apt::kImageWords, settings.orientation, 3);
    out.colour = withLegendBelow(coloured, drawLegend(scale, apt::kImageWords));
    out.report.push_back(formatted("temperature: %s of %s, %.1f to %.1f K (%.1f to %.1f \xc2\xb0"
                                   "C, 1st to 99th percentile), colours from %.0f to %.0f \xc2\xb0"
                                   "C",
                                   channelText(words.channel, words.sensor).c_str(),
                                   satelliteName(*settings.satellite).c_str(), low, high,
                                   low - kZeroCelsius, high - kZeroCelsius,
                                   scale.coldest - kZeroCelsius, scale.warmest - kZeroCelsius));
    if (words.beyondSight > 0) {
        out.report.push_back(formatted("temperature: %ld words (%.1f %%) lie beyond what an "
                                       "infrared sensor sees (%.0f to %.0f K): "
                                       "noise or a fault, left without a temperature",
                                       words.beyondSight,
                                       100.0 * static_cast<double>(words.beyondSight) /
                                           static_cast<double>(words.kelvin.size()),
                                       kInfraredSight.coldest, kInfraredSight.warmest));
    }
}

tulma::Result<void, ProductError> makeAlbedo(const GreyPicture& picture, const Reading& reading,
                                             const ProductSettings& settings,
                                             PictureProducts& out) {
    if (!reading.levels) {
        return failure(ProductProblem::NoFrame,
                       "--product albedo needs a telemetry frame, whose wedges give the words; " +
                           describeNoFrame(picture.height));
    }
    auto channel = channelWith(reading.identity(), kVisiblePreference);
    if (!channel) {
        return failure(ProductProblem::NoVisibleChannel,
                       "--product albedo needs a visible channel (1, 2 or 3A), and the "
                       "telemetry names none: " +
                           describeSensors(reading.identity()));
    }
    Sensor sensor = *reading.identity()[indexOf(*channel)];
    // Each line with the figures of its own frame's sensor; lines of an infrared one have no
    // albedo.
    std::vector<Sensor> used;
    std::vector<std::size_t> sensorOfRow;
    for (int y = 0; y < picture.height; ++y) {
        auto own = sensorOfLine(reading.track, reading.frames, *channel, y);
        if (own && !isThermal(*own) && std::find(used.begin(), used.end(), *own) == used.end())
            used.push_back(*own);
        sensorOfRow.push_back(own && !isThermal(*own) ? static_cast<std::size_t>(*own) : kNoTable);
    }
    auto source = [&](int y) {
        return TableSource{reading.levels->mapNumber(*channel, y),
                           sensorOfRow[static_cast<std::size_t>(y)]};
    };
    std::vector<double> albedo = channelValues(picture, *channel, source, [&](int y) {
        const std::size_t own = sensorOfRow[static_cast<std::size_t>(y)];
        if (own == kNoTable) return notANumberTable();
        const VisibleBand& band =
            chooseVisibleFigures(*settings.satellite, static_cast<Sensor>(own), settings.passDate)
                .figures->band;
        const LevelMap& map = reading.levels->map(*channel, y);
        std::array<double, 256> table{};
        for (std::size_t level = 0; level < table.size(); ++level) {
            table[level] = albedoPercent(band, countOfWord(map.word(static_cast<double>(level))));
        }
        return table;
    });
    out.grey = gridPicture(albedo, picture.height, [](double percent) { return percent * 2.55; });
    orientGrid(out.grey.pixels, apt::kImageWords, settings.orientation);
    auto [low, high] = spanOf(albedo);
    out.report.push_back(formatted("albedo: %s of %s, %.1f to %.1f %% (approximate; 1st to 99th "
                                   "percentile), grey 0 to 255 for 0 to 100 %%",
                                   channelText(*channel, sensor).c_str(),
                                   satelliteName(*settings.satellite).c_str(), low, high));
    for (Sensor own : used)
        out.report.push_back(
            describeVisibleChoice(chooseVisibleFigures(*settings.satellite, own, settings.passDate),
                                  settings.passDateFrom));
    return {};
}

tulma::Result<void, ProductError> makeFalseColour(const GreyPicture& picture,
                                                  const Reading& reading,
                                                  const ProductSettings& settings,
                                                  PictureProducts& out) {
    auto visible = channelWith(reading.identity(), kVisiblePreference);
    auto infrared = channelWith(reading.identity(), kThermalPreference);
    bool named = reading.identity()[0] && reading.identity()[1];
    if (named && !visible) {
        return failure(ProductProblem::NoVisibleChannel,
                       "--product false-colour needs a visible channel (1, 2 or 3A), and the "
                       "telemetry names none: " +
                           describeSensors(reading.identity()));
    }
    if (named && !infrared) {
        return failure(ProductProblem::NoThermalChannel,
                       "--product false-colour needs an infrared channel (3B, 4 or 5), "
                       "and the telemetry names none: " +
                           describeSensors(reading.identity()));
    }
    if (!named) {
        visible = apt::Channel::A, infrared = apt::Channel::B;
        out.report.push_back(
            "false colour: channel A taken as the visible and B as the infrared channel, since the "
            "telemetry does not name both");
    }
    std::vector<double> brightA = brightness(picture, reading, *visible);
    std::vector<double> coldness;
    std::string coldFrom = "its words";
    if (settings.satellite && named) {
        auto thermal =
            thermalWords(picture, reading, *settings.satellite, "--product false-colour");
        if (thermal) {
            coldness = std::move(thermal->kelvin);
            for (double& k : coldness)
                k = std::isfinite(k) ? (kWarmest - k) / (kWarmest - kColdest) : 1.0;
            coldFrom = "its temperatures";
        }
    }
    if (coldness.empty()) {
        // The words of an infrared channel rise as the scene gets colder.
        coldness = brightness(picture, reading, *infrared);
        for (double& w : coldness) w = (w - kWarmWord) / (kColdWord - kWarmWord);
    }
    ColourPicture coloured = makeColourPicture(apt::kImageWords, picture.height);
    for (std::size_t i = 0; i < brightA.size(); ++i) {
        coloured.set(static_cast<int>(i % apt::kImageWords), static_cast<int>(i / apt::kImageWords),
                     compositeColour(brightA[i], coldness[i]));
    }
    orientGrid(coloured.pixels, apt::kImageWords, settings.orientation, 3);
    out.colour = std::move(coloured);
    out.report.push_back(std::string("false colour: brightness from channel ") +
                         letterOf(*visible) + ", coldness from channel " + letterOf(*infrared) +
                         " (" + coldFrom + ")");
    return {};
}

// The filter as the noise of the word grid (grey levels) calls for it, measured on tulma-synth's
// recordings of the test card and an Earth-like scene with bench/denoise_figures.py: below 2.5
// grey levels (the spread reads 1.5 at 30 dB, 3.0 at 20 dB and 48000 Hz, 4.4 at 20 dB and
// 11025 Hz) it is left off, from there a 5 x 5 window is the best, and from 11 (about 0 dB, where
// tulma's levels leave the noise no further room to grow) a 7 x 7 one with the noise taken as
// larger. Strong takes the widest whatever the noise. Filtered, the 48000 Hz picture at 20 dB
// comes from 0.9965 to 0.9980 (test card) and 0.9987 (scene); at 30 dB a noise of 1.5 levels gains
// no more than 0.0008 for the filter's 20 to 30 ms on a 15-minute pass, and is left.
constexpr double kAutoNoise = 2.5, kWeakNoise = 11.0;
// Where the temperatures take the filtered words (--denoise given by name), auto filters from any
// noise the space words show (their spread reads 0 or from 1.48 grey levels up): a grey level
// stands for half a kelvin and more, so that a noise of 1.5 to 3 levels leaves each word's
// temperature 1 to 2 K off (tulma-synth at 20 dB and 48000 Hz, 30 dB at 9600 Hz), and the filter
// brings them within half a kelvin (bench/calibration_figures.py).
constexpr double kAutoNoiseForTemperatures = 1.0;

denoise::WienerSettings filterFor(double noise, Denoise mode, bool widest) {
    widest |= mode == Denoise::Strong || noise >= kWeakNoise;
    return {noise * noise * (widest ? 2.0 : 1.5), widest ? 3 : 2};
}

// The noise of the picture's words as it came, where `mode` needs it: measured in a thread of
// its own beside `alongside` (the telemetry's reading), which only reads the picture too; where
// the system gives no thread, after it.
template <typename Work>
std::invoke_result_t<Work> besideWordNoise(const GreyPicture& picture, Denoise mode,
                                           std::optional<double>& noise, Work alongside) {
    if (mode == Denoise::Off) return alongside();
    auto measuring = threads::startBeside([&picture] { return denoise::wordNoise(picture); });
    auto result = alongside();
    noise = measuring.get();
    return result;
}

// The picture words filtered as `mode` asks, for the noise measured before any filter, with a
// line for the report; nothing when left. `widest` names the channels that take the widest
// window whatever the noise; `autoFrom` is the noise from which auto filters.
std::optional<std::string> denoisePicture(GreyPicture& picture, Denoise mode,
                                          std::optional<double> noise,
                                          std::array<bool, 2> widest = {false, false},
                                          double autoFrom = kAutoNoise) {
    if (mode == Denoise::Off) return std::nullopt;
    if (!noise || (mode == Denoise::Auto && *noise < autoFrom)) return std::nullopt;
    const denoise::WienerSettings a = filterFor(*noise, mode, widest[0]);
    const denoise::WienerSettings b = filterFor(*noise, mode, widest[1]);
    denoise::filterChannelWords(picture, apt::kChannelA, a);
    denoise::filterChannelWords(picture, apt::kChannelB, b);
    const std::string windows =
        a.radius == b.radius
            ? formatted("%d x %d words of each channel's picture", 2 * a.radius + 1,
                        2 * a.radius + 1)
            : formatted("%d x %d words of channel A's picture and %d x %d of channel B's",
                        2 * a.radius + 1, 2 * a.radius + 1, 2 * b.radius + 1, 2 * b.radius + 1);
    return formatted("denoising: adaptive Wiener over %s, for a noise of %.1f grey levels%s",
                     windows.c_str(), *noise, mode == Denoise::Strong ? " (strong)" : "");
}

// The channel whose words give the temperatures, which takes the widest window: a grey level
// stands for half a kelvin and more in 4 and 5, and for some four kelvin in 3B at 260 K (its
// radiance there is a twentieth of that at 320 K). At 20 dB the 5 x 5 window leaves the words of
// 4 and 5 0.90 to 1.06 K off (median, 9600 and 11025 Hz) and 3B's cold ground a kelvin and more;
// the widest brings 4 and 5 to 0.66 to 0.80 K and 3B to 0.68 K (bench/calibration_figures.py).
std::array<bool, 2> temperatureChannels(const Reading& reading) {
    std::array<bool, 2> widest = {false, false};
    if (auto channel = channelWith(reading.identity(), kThermalPreference))
        widest[indexOf(*channel)] = true;
    return widest;
}

} // namespace

std::string describeStretch(const PercentileStretch& stretch) {
    return formatted("contrast: from the 1st and 99th percentiles, black %.1f, white %.1f",
                     stretch.black, stretch.white);
}

tulma::Result<void, ProductError> checkSettings(const ProductSettings& settings) {
    auto refuse = [](std::string message) {
        return failure(ProductProblem::BadSettings, std::move(message));
    };
    const char* calibrated = settings.product == Product::Temperature ? "--product temperature"
                             : settings.product == Product::Albedo    ? "--product albedo"
                             : settings.keepTemperatures              ? "--temperature-csv"
                                                                      : nullptr;
    if (calibrated != nullptr && !settings.satellite) {
        return refuse(
            std::string(calibrated) +
            " needs --satellite 15, 18 or 19: the telemetry does not tell which satellite sent it, "
            "and each has its own calibration");
    }
    if (settings.product != Product::Picture && (settings.equalize || settings.gamma != 1.0)) {
        return refuse(std::string("--equalize and --gamma change the grey picture's levels; with "
                                  "--product the levels are ") +
                      "calibrated colours and albedos");
    }
    if (settings.product != Product::Picture && settings.half != PictureHalf::Both) {
        return refuse("--product makes a picture of the channel it needs; a half of the line is "
                      "for the grey picture");
    }
    if (!gammaAllowed(settings.gamma)) return refuse("--gamma lies between 0.1 and 10");
    return {};
}

tulma::Result<PictureProducts, ProductError> makeProducts(GreyPicture aptPicture,
                                                          const ProductSettings& settings) {
    if (aptPicture.width != apt::kWordsPerLine || aptPicture.height == 0) {
        return failure(ProductProblem::NotAptLines,
                       "the products need a picture of 2080-word APT lines");
    }
    if (auto checked = checkSettings(settings); !checked)
        return tulma::fail(std::move(checked).error());
    PictureProducts out;
    // The telemetry, the spaces and the back scan are read first: the filter leaves them as they
    // are. The calibrated products take the denoised words only where that was asked for by name;
    // the grey picture is denoised below, after the temperatures of its table are taken.
    std::optional<double> noise;
    Reading reading = besideWordNoise(aptPicture, settings.denoise, noise,
                                      [&] { return readAll(aptPicture, settings.satellite); });
    if (settings.denoiseAsked) {
        const bool temperatures =
            settings.product == Product::Temperature || settings.keepTemperatures;
        const std::array<bool, 2> widest =
            temperatures ? temperatureChannels(reading) : std::array<bool, 2>{false, false};
        const double autoFrom = temperatures ? kAutoNoiseForTemperatures : kAutoNoise;
        if (auto line = denoisePicture(aptPicture, settings.denoise, noise, widest, autoFrom))
            out.report.push_back(*line);
    }
    if (settings.telemetry) addTelemetryReport(out, reading, aptPicture.height);
    if (!reading.frames.empty()) {
        for (std::string& line : describeChannels(reading.track))
            out.report.push_back(std::move(line));
        out.facts.framesFound = true;
        out.facts.sensors = reading.track.main;
        out.facts.sensorChanges = reading.track.changes;
    }
    for (const std::optional<FrameCalibration>& calibration : reading.calibrations) {
        out.facts.blackBodyKelvin.push_back(
            calibration && !calibration->prtsAtRails
                ? std::optional<double>(calibration->blackbodyKelvin)
                : std::nullopt);
    }

    // The temperatures of the infrared channel, where a product or the table needs them.
    std::optional<ThermalWords> thermal;
    if (settings.product == Product::Temperature || settings.keepTemperatures) {
        auto words = thermalWords(aptPicture, reading, *settings.satellite,
                                  settings.product == Product::Temperature ? "--product temperature"
                                                                           : "--temperature-csv");
        if (!words) return tulma::fail(std::move(words).error());
        thermal = std::move(*words);
    }
    tulma::Result<void, ProductError> made;
    const int lines = aptPicture.height;
    switch (settings.product) {
    // The picture is needed no further: the grey one is made from it in its place.
    case Product::Picture:
        if (!settings.denoiseAsked) {
            if (auto line = denoisePicture(aptPicture, settings.denoise, noise))
                out.report.push_back(*line);
        }
        makeGreyPicture(std::move(aptPicture), reading, settings, out);
        break;
    case Product::Temperature: makeTemperature(aptPicture, *thermal, settings, out); break;
    case Product::Albedo: made = makeAlbedo(aptPicture, reading, settings, out); break;
    case Product::FalseColour: made = makeFalseColour(aptPicture, reading, settings, out); break;
    }
    if (!made) return tulma::fail(std::move(made).error());
    if (thermal) out.report.push_back(thermalSourceNote(*settings.satellite, thermal->sensor));
    if (settings.keepTemperatures) {
        orientGrid(thermal->kelvin, apt::kImageWords, settings.orientation);
        out.temperatures = TemperatureTable{apt::kImageWords, lines, std::move(thermal->kelvin)};
    }
    return out;
}

} // namespace products

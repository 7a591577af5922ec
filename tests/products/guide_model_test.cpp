// The calibrated products judged by a second model that shares no code with products/: the KLM
// User's Guide's equations for the AVHRR/3 infrared channels written out plainly here, with the
// satellites' figures typed in from the guide's Appendix D, applied to the very words of a picture
// whose telemetry this test sets. A wrong constant, a swapped table row or a slip in an equation
// of products/ shows as a difference here; the round trip through tulma-synth cannot show it,
// since the synthesizer runs products' own functions backwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "apt/apt_format.h"
#include "products/picture_products.h"
#include "synth/transmission.h"

using images::GreyPicture;
using images::makePicture;

namespace {

// The guide's figures for one infrared channel of one satellite.
struct GuideChannel {
    int number;            // 15, 18 or 19
    const char* sensor;    // "3B", "4" or "5"
    int idWedge;           // the wedge whose level wedge 16 repeats: 6, 4 or 5
    double nu, A, B;       // central wave number, band correction T* = A + B T
    double ns, b0, b1, b2; // radiance of space and the non-linear correction (0 for 3B)
};

// PRT conversions, T = d0 + d1 C + d2 C^2, one row a PRT.
struct GuidePrts {
    int number;
    std::array<std::array<double, 3>, 4> d;
};

constexpr GuidePrts kPrts[] = {
    {15,
     {{{276.60157, 0.051045, 1.36328e-06},
       {276.62531, 0.050909, 1.47266e-06},
       {276.67413, 0.050907, 1.47656e-06},
       {276.59258, 0.050966, 1.47656e-06}}}},
    {18,
     {{{276.601, 0.05090, 1.657e-06},
       {276.683, 0.05101, 1.482e-06},
       {276.565, 0.05117, 1.313e-06},
       {276.615, 0.05103, 1.484e-06}}}},
    {19,
     {{{276.6067, 0.051111, 1.405783e-06},
       {276.6119, 0.051090, 1.496037e-06},
       {276.6311, 0.051033, 1.496990e-06},
       {276.6268, 0.051058, 1.493110e-06}}}},
};

constexpr GuideChannel kChannels[] = {
    {15, "3B", 6, 2695.9743, 1.621256, 0.998015, 0, 0, 0, 0},
    {15, "4", 4, 925.4075, 0.337810, 0.998719, -4.50, 4.76, -0.0932, 0.0004524},
    {15, "5", 5, 839.8979, 0.304558, 0.999024, -3.61, 3.83, -0.0659, 0.0002811},
    {18, "3B", 6, 2659.7952, 1.698704, 0.996960, 0, 0, 0, 0},
    {18, "4", 4, 928.1460, 0.436645, 0.998607, -5.53, 5.82, -0.11069, 0.00052337},
    {18, "5", 5, 833.2532, 0.253179, 0.999057, -2.22, 2.67, -0.04360, 0.00017715},
    {19, "3B", 6, 2670.0, 1.67396, 0.997364, 0, 0, 0, 0},
    {19, "4", 4, 928.9, 0.53959, 0.998534, -5.49, 5.70, -0.11187, 0.00054668},
    {19, "5", 5, 831.9, 0.36064, 0.998913, -3.39, 3.58, -0.05991, 0.00024985},
};

// Radiation constants of the guide, for radiance per wave number in mW/(m2 sr cm-1).
constexpr double kC1 = 1.1910427e-5, kC2 = 1.4387752;

const GuidePrts& prtsOf(int number) {
    for (const GuidePrts& p : kPrts) {
        if (p.number == number) return p;
    }
    return kPrts[0];
}

// The guide's chain for one scene count: the black body from the mean of the PRTs, its radiance
// through the band correction, the line through space and the black body, the quadratic
// correction, and the brightness temperature back through the band correction.
double guideTemperature(const GuideChannel& ch, const std::array<double, 4>& prtCounts,
                        double spaceCount, double blackbodyCount, double sceneCount) {
    const GuidePrts& prts = prtsOf(ch.number);
    double blackbody = 0;
    for (int i = 0; i < 4; ++i) {
        const auto& d = prts.d[static_cast<std::size_t>(i)];
        double c = prtCounts[static_cast<std::size_t>(i)];
        blackbody += (d[0] + d[1] * c + d[2] * c * c) / 4.0;
    }
    double effective = ch.A + ch.B * blackbody;
    double nbb = kC1 * std::pow(ch.nu, 3) / (std::exp(kC2 * ch.nu / effective) - 1.0);
    double linear =
        ch.ns + (nbb - ch.ns) * (spaceCount - sceneCount) / (spaceCount - blackbodyCount);
    double radiance = linear + ch.b0 + ch.b1 * linear + ch.b2 * linear * linear;
    if (radiance <= 0) return std::nan("");
    double brightness = kC2 * ch.nu / std::log(1.0 + kC1 * std::pow(ch.nu, 3) / radiance);
    return (brightness - ch.A) / ch.B;
}

struct Telemetry {
    std::array<uint8_t, 4> prtWords;
    uint8_t backScan, space;
};

// The telemetry of both channels for one frame: channel A carrying `sensorA`'s identity (a
// visible sensor's dark space, or an infrared one's with the same counts as B), B `ch`'s.
std::array<apt::TelemetryLevels, 2> telemetryOf(int idWedgeA, int idWedgeB, const Telemetry& t) {
    std::array<apt::TelemetryLevels, 2> telemetry{apt::staircaseLevels(), apt::staircaseLevels()};
    for (auto& levels : telemetry) {
        for (std::size_t i = 0; i < 4; ++i) levels.wedges[9 + i] = t.prtWords[i];
        levels.wedges[13] = 90;
        levels.wedges[14] = t.backScan;
        levels.space = t.space;
    }
    telemetry[0].wedges[15] = apt::wedgeLevel(idWedgeA);
    telemetry[1].wedges[15] = apt::wedgeLevel(idWedgeB);
    return telemetry;
}

// Frames of lines, each with its own telemetry, both channels' picture words stepping from 0 to
// 255 across the line.
GreyPicture framesOf(const std::vector<std::array<apt::TelemetryLevels, 2>>& frames) {
    GreyPicture ramp = makePicture(apt::kImageWords, 1);
    for (int x = 0; x < apt::kImageWords; ++x)
        ramp.row(0)[x] = static_cast<uint8_t>((x * 256) / apt::kImageWords);
    GreyPicture picture =
        makePicture(apt::kWordsPerLine, apt::kFrameLines * static_cast<int>(frames.size()));
    for (std::size_t f = 0; f < frames.size(); ++f) {
        GreyPicture frame = synth::composeTransmission(ramp, ramp, apt::kFrameLines, frames[f]);
        std::copy(frame.pixels.begin(), frame.pixels.end(),
                  picture.pixels.begin() + static_cast<std::ptrdiff_t>(f * frame.pixels.size()));
    }
    return picture;
}

// Two frames whose channel B carries the infrared sensor; channel A carries channel 2.
GreyPicture pictureWith(const GuideChannel& ch, const Telemetry& t) {
    auto telemetry = telemetryOf(2, ch.idWedge, t);
    return framesOf({telemetry, telemetry});
}

const GuideChannel& channelOf(int number, std::string_view sensor) {
    for (const GuideChannel& ch : kChannels) {
        if (ch.number == number && ch.sensor == sensor) return ch;
    }
    return kChannels[0];
}

// The temperature the guide's chain gives each word of channel B's ramp.
double expectedOfWord(const GuideChannel& ch, const Telemetry& t, int word) {
    std::array<double, 4> prtCounts{};
    for (std::size_t i = 0; i < 4; ++i) prtCounts[i] = 4.0 * t.prtWords[i];
    double kelvin = guideTemperature(ch, prtCounts, 4.0 * t.space, 4.0 * t.backScan, 4.0 * word);
    return kelvin >= 150.0 && kelvin <= 350.0 ? kelvin : std::nan("");
}

TEST(GuideModel, EveryWordOfEveryInfraredChannelAsTheGuideWorksIt) {
    // Two states of the instrument: a cool and a warm black body, each with its back scan.
    const Telemetry states[] = {
        {{96, 98, 97, 99}, 110, 248},
        {{140, 138, 141, 139}, 95, 250},
    };
    for (const GuideChannel& ch : kChannels) {
        for (const Telemetry& t : states) {
            SCOPED_TRACE("NOAA-" + std::to_string(ch.number) + " channel " + ch.sensor +
                         ", PRT word " + std::to_string(t.prtWords[0]));
            products::ProductSettings settings;
            settings.satellite = products::satelliteOfNumber(ch.number);
            settings.keepTemperatures = true;
            auto made = products::makeProducts(pictureWith(ch, t), settings);
            ASSERT_TRUE(made) << made.error().message;
            const auto& table = *made->temperatures;
            std::array<double, 4> prtCounts{};
            for (std::size_t i = 0; i < 4; ++i) prtCounts[i] = 4.0 * t.prtWords[i];
            int compared = 0;
            double worst = 0;
            for (int y : {20, 200}) {
                for (int x = 0; x < apt::kImageWords; ++x) {
                    int word = (x * 256) / apt::kImageWords;
                    double expected = guideTemperature(ch, prtCounts, 4.0 * t.space,
                                                       4.0 * t.backScan, 4.0 * word);
                    double got = table.kelvin[static_cast<std::size_t>(y) * apt::kImageWords +
                                              static_cast<std::size_t>(x)];
                    // Colder than space, or beyond the 150 to 350 K an infrared sensor sees: no
                    // temperature.
                    if (!std::isfinite(expected) || expected < 150.0 || expected > 350.0) {
                        EXPECT_FALSE(std::isfinite(got))
                            << "word " << word << " stands for " << expected << " K, yet " << got;
                        continue;
                    }
                    ASSERT_TRUE(std::isfinite(got))
                        << "word " << word << " should be " << expected << " K";
                    worst = std::max(worst, std::abs(got - expected));
                    ++compared;
                }
            }
            EXPECT_LT(worst, 0.01) << "kelvin, the largest difference from the guide's chain";
            EXPECT_GT(compared, 1000);
        }
    }
}

} // namespace

namespace {

products::PictureProducts made(const GreyPicture& picture, products::ProductSettings settings) {
    auto result = products::makeProducts(picture, settings);
    if (!result) {
        ADD_FAILURE() << result.error().message;
        return {};
    }
    return std::move(*result);
}

bool reports(const products::PictureProducts& products, const std::string& line) {
    return std::find(products.report.begin(), products.report.end(), line) != products.report.end();
}

std::string reportOf(const products::PictureProducts& products) {
    std::string all;
    for (const std::string& line : products.report) all += line + "\n";
    return all;
}

TEST(GuideModel, AChannelThatSwitchesSensorsMidPassIsCalibratedFrameByFrame) {
    // Channel B carries 4 for two frames, then 5; channel A carries 2, then 3B from the third.
    const Telemetry t{{120, 121, 119, 122}, 100, 249};
    GreyPicture picture = framesOf(
        {telemetryOf(2, 4, t), telemetryOf(2, 4, t), telemetryOf(6, 5, t), telemetryOf(6, 5, t)});
    products::ProductSettings settings;
    settings.satellite = products::Satellite::Noaa19;
    settings.keepTemperatures = true;
    settings.product = products::Product::Temperature;
    products::PictureProducts temperature = made(picture, settings);
    ASSERT_TRUE(temperature.temperatures.has_value());
    EXPECT_TRUE(reports(
        temperature,
        "channels: A 2 (near infrared) then 3B (mid-wave infrared), B 4 (thermal infrared) then 5 "
        "(thermal infrared)"))
        << reportOf(temperature);
    EXPECT_TRUE(reports(temperature, "channel A: 2 until line 256, then 3B"))
        << reportOf(temperature);
    EXPECT_TRUE(reports(temperature, "channel B: 4 until line 256, then 5"))
        << reportOf(temperature);
    // Each line with its own frame's sensor: the lines of the first frames by channel 4's figures,
    // the later ones by channel 5's.
    for (auto [y, sensor] :
         {std::pair{40, "4"}, std::pair{250, "4"}, std::pair{260, "5"}, std::pair{500, "5"}}) {
        SCOPED_TRACE("line " + std::to_string(y));
        const GuideChannel& ch = channelOf(19, sensor);
        for (int x = 0; x < apt::kImageWords; x += 37) {
            double expected = expectedOfWord(ch, t, (x * 256) / apt::kImageWords);
            double got = temperature.temperatures
                             ->kelvin[static_cast<std::size_t>(y * apt::kImageWords + x)];
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(got)) << x;
            } else {
                EXPECT_NEAR(got, expected, 0.01) << x;
            }
        }
    }
    // The albedo of channel A: its lines of sensor 2 only; those of 3B have none.
    settings.keepTemperatures = false;
    settings.product = products::Product::Albedo;
    products::PictureProducts albedo = made(picture, settings);
    ASSERT_EQ(albedo.grey.height, picture.height);
    EXPECT_GT(albedo.grey.row(100)[800], 100);
    EXPECT_EQ(albedo.grey.row(300)[800], 0);
    EXPECT_EQ(std::count_if(albedo.report.begin(), albedo.report.end(),
                            [](const std::string& line) {
                                return line.starts_with("calibration: channel 2 of NOAA-19");
                            }),
              1)
        << reportOf(albedo);
}

TEST(GuideModel, PrtWordsAtTheRailsAreLostTelemetry) {
    struct Case {
        const char* name;
        std::array<uint8_t, 4> prtWords;
        bool lost;
    };
    const Case cases[] = {
        {"all four at 0", {0, 0, 0, 0}, true},
        {"all four at 255", {255, 255, 255, 255}, true},
        {"one at a rail", {120, 0, 119, 122}, true},
        {"all just inside", {1, 1, 254, 254}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Telemetry t{c.prtWords, 100, 249};
        auto telemetry = telemetryOf(2, 4, t);
        GreyPicture picture = framesOf({telemetry, telemetry});
        products::ProductSettings settings;
        settings.satellite = products::Satellite::Noaa18;
        settings.product = products::Product::Temperature;
        settings.telemetry = true;
        auto result = products::makeProducts(picture, settings);
        if (!c.lost) {
            EXPECT_TRUE(result.has_value());
            continue;
        }
        ASSERT_FALSE(result.has_value());
        const auto& error = result.error();
        EXPECT_EQ(error.problem, products::ProductProblem::LostTelemetry);
        EXPECT_NE(error.message.find("read at a rail (word 0 or 255)"), std::string::npos)
            << error.message;
        // The telemetry table says so rather than give a black body.
        settings.product = products::Product::Picture;
        products::PictureProducts table = made(picture, settings);
        std::string report = reportOf(table);
        EXPECT_NE(report.find("black body: unknown, telemetry lost"), std::string::npos) << report;
        EXPECT_EQ(report.find("black body: 2"), std::string::npos) << report;
    }
}

TEST(GuideModel, TemperaturesBeyondWhatTheSensorSeesAreFlagged) {
    // A ramp over every word reaches past 350 K at its warm end with this black body and back
    // scan: those words are counted and left without a temperature, the span holds only the rest.
    const Telemetry t{{140, 138, 141, 139}, 200, 250};
    auto telemetry = telemetryOf(2, 4, t);
    products::ProductSettings settings;
    settings.satellite = products::Satellite::Noaa19;
    settings.product = products::Product::Temperature;
    settings.keepTemperatures = true;
    products::PictureProducts temperature = made(framesOf({telemetry, telemetry}), settings);
    ASSERT_TRUE(temperature.temperatures.has_value());
    const GuideChannel& ch = channelOf(19, "4");
    long beyond = 0;
    for (int x = 0; x < apt::kImageWords; ++x) {
        double kelvin = guideTemperature(ch, {560, 552, 564, 556}, 1000, 800,
                                         4.0 * ((x * 256) / apt::kImageWords));
        beyond += std::isfinite(kelvin) && (kelvin < 150 || kelvin > 350);
    }
    ASSERT_GT(beyond, 10);
    const std::string wanted =
        "temperature: " + std::to_string(beyond * 2 * apt::kFrameLines) + " words";
    std::string report = reportOf(temperature);
    EXPECT_NE(report.find(wanted), std::string::npos) << report;
    EXPECT_NE(report.find("beyond what an infrared sensor sees (150 to 350 K)"), std::string::npos)
        << report;
    for (double kelvin : temperature.temperatures->kelvin) {
        if (std::isfinite(kelvin)) {
            EXPECT_TRUE(kelvin >= 150 && kelvin <= 350) << kelvin;
        }
    }
}

} // namespace

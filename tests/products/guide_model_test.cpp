// The calibrated products judged by a second model that shares no code with products/: the KLM
// User's Guide's equations for the AVHRR/3 infrared channels written out plainly here, with the
// satellites' figures typed in from the guide's Appendix D, applied to the very words of a picture
// whose telemetry this test sets. A wrong constant, a swapped table row or a slip in an equation
// of products/ shows as a difference here; the round trip through tulma-synth cannot show it,
// since the synthesizer runs products' own functions backwards.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <variant>

#include "apt/apt_format.h"
#include "products/picture_products.h"
#include "synth/transmission.h"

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

// Two frames of lines whose channel B carries the infrared sensor, its picture words stepping
// from 0 to 255 across the line; channel A carries channel 2.
GreyPicture pictureWith(const GuideChannel& ch, const Telemetry& t) {
    GreyPicture ramp = makePicture(apt::kImageWords, 1);
    for (int x = 0; x < apt::kImageWords; ++x)
        ramp.row(0)[x] = static_cast<uint8_t>((x * 256) / apt::kImageWords);
    std::array<apt::TelemetryLevels, 2> telemetry{apt::staircaseLevels(), apt::staircaseLevels()};
    for (auto& levels : telemetry) {
        for (std::size_t i = 0; i < 4; ++i) levels.wedges[9 + i] = t.prtWords[i];
        levels.wedges[13] = 90;
    }
    telemetry[0].wedges[14] = 10;
    telemetry[0].space = 10;
    telemetry[0].wedges[15] = apt::wedgeLevel(2);
    telemetry[1].wedges[14] = t.backScan;
    telemetry[1].space = t.space;
    telemetry[1].wedges[15] = apt::wedgeLevel(ch.idWedge);
    return composeTransmission(ramp, ramp, 2 * apt::kFrameLines, telemetry);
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
            ASSERT_TRUE(std::holds_alternative<products::PictureProducts>(made))
                << std::get<products::ProductError>(made).message;
            const auto& table = *std::get<products::PictureProducts>(made).temperatures;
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
                    if (!std::isfinite(expected)) {
                        EXPECT_FALSE(std::isfinite(got))
                            << "word " << word << " is colder than space, yet " << got << " K";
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

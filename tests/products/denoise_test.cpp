// The denoising of the picture words: the noise read off the space words, the adaptive Wiener
// filter against a plain sum over each window worked out here, and what the products take of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <variant>

#include "apt/apt_format.h"
#include "denoise/local_wiener.h"
#include "denoise/word_noise.h"
#include "products/picture_products.h"
#include "synth/transmission.h"

using images::GreyPicture;
using images::makePicture;

namespace {

bool isPictureWord(int x) {
    return (x >= apt::kChannelA.image && x < apt::kChannelA.image + apt::kImageWords) ||
           (x >= apt::kChannelB.image && x < apt::kChannelB.image + apt::kImageWords);
}

// Two frames of lines: the picture words a step from 60 to 180 halfway across each channel, the
// telemetry the staircase; then Gaussian noise of `sigma` on every word.
GreyPicture noisyPicture(double sigma, unsigned seed) {
    GreyPicture image = makePicture(apt::kImageWords, 1);
    for (int x = 0; x < apt::kImageWords; ++x)
        image.row(0)[x] = x < apt::kImageWords / 2 ? 60 : 180;
    std::array<apt::TelemetryLevels, 2> telemetry{apt::staircaseLevels(), apt::staircaseLevels()};
    for (auto& levels : telemetry) {
        for (std::size_t i = 9; i < 15; ++i) levels.wedges[i] = 100;
        levels.space = 200;
    }
    telemetry[0].wedges[15] = apt::wedgeLevel(2);
    telemetry[1].wedges[15] = apt::wedgeLevel(4);
    GreyPicture picture = synth::composeTransmission(image, image, 2 * apt::kFrameLines, telemetry);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (uint8_t& word : picture.pixels)
        word = static_cast<uint8_t>(std::clamp(std::lround(word + noise(random)), 0L, 255L));
    return picture;
}

TEST(WordNoise, TheSpreadOfTheSpaceWords) {
    for (double sigma : {3.0, 8.0, 15.0}) {
        auto noise = denoise::wordNoise(noisyPicture(sigma, 3));
        ASSERT_TRUE(noise.has_value());
        EXPECT_NEAR(*noise, sigma, 0.15 * sigma) << sigma;
    }
    EXPECT_EQ(denoise::wordNoise(noisyPicture(0.0, 3)), 0.0);
    EXPECT_FALSE(denoise::wordNoise(makePicture(100, 10)).has_value());
}

// The noise worked out the plain way: each space's words sorted, their middle one (the upper of
// two) taken, the distances to it sorted likewise, and the middle of all lines' spreads.
double wordNoiseBySorting(const GreyPicture& picture) {
    auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> spreads;
    for (int y = 0; y < picture.height; ++y) {
        for (int space : {apt::kChannelA.space, apt::kChannelB.space}) {
            std::vector<double> words(picture.row(y) + space + 4,
                                      picture.row(y) + space + apt::kSpaceWords - 4);
            const double median = middle(words);
            for (double& w : words) w = std::abs(w - median);
            spreads.push_back(middle(words) / 0.6745);
        }
    }
    return middle(spreads);
}

// The same figure as sorting gives, on spaces that are far from one level: noise
// to the clipping at both ends, a few lines of minute markers (black and white), lines of two
// levels in halves, and pictures of one line and of an odd number of lines.
TEST(WordNoise, TheSameFigureAsSorting) {
    std::mt19937 random(11);
    for (int height : {1, 2, 7, 240}) {
        for (double sigma : {0.0, 1.5, 20.0, 90.0}) {
            GreyPicture picture = makePicture(apt::kWordsPerLine, height);
            std::normal_distribution<double> noise(0.0, sigma);
            std::uniform_int_distribution<int> level(0, 255);
            for (int y = 0; y < height; ++y) {
                const int base = level(random);
                for (int x = 0; x < apt::kWordsPerLine; ++x) {
                    const double word = y % 5 == 3 && x % 2 == 0 ? 255 - base : base;
                    picture.row(y)[x] = static_cast<uint8_t>(
                        std::clamp(std::lround(word + noise(random)), 0L, 255L));
                }
            }
            auto noise_ = denoise::wordNoise(picture);
            ASSERT_TRUE(noise_.has_value());
            EXPECT_DOUBLE_EQ(*noise_, wordNoiseBySorting(picture)) << height << " " << sigma;
        }
    }
}

// The filter worked out the plain way: every window summed afresh.
GreyPicture filteredByHand(const GreyPicture& picture, const denoise::WienerSettings& s) {
    GreyPicture out = picture;
    for (int from : {apt::kChannelA.image, apt::kChannelB.image}) {
        for (int y = 0; y < picture.height; ++y) {
            for (int x = from; x < from + apt::kImageWords; ++x) {
                double sum = 0, squares = 0, n = 0;
                for (int v = std::max(0, y - s.radius);
                     v <= std::min(picture.height - 1, y + s.radius); ++v) {
                    for (int u = std::max(from, x - s.radius);
                         u <= std::min(from + apt::kImageWords - 1, x + s.radius); ++u) {
                        double word = picture.row(v)[u];
                        sum += word, squares += word * word, n += 1;
                    }
                }
                double mean = sum / n, variance = std::max(0.0, squares / n - mean * mean);
                double keep = variance > s.noiseVariance ? 1.0 - s.noiseVariance / variance : 0.0;
                out.row(y)[x] = static_cast<uint8_t>(
                    std::lround(std::clamp(mean + keep * (picture.row(y)[x] - mean), 0.0, 255.0)));
            }
        }
    }
    return out;
}

TEST(LocalWiener, AsEveryWindowSummedAfresh) {
    for (int radius : {1, 2, 3}) {
        SCOPED_TRACE(radius);
        GreyPicture picture = noisyPicture(10.0, 5);
        const denoise::WienerSettings settings{150.0, radius};
        GreyPicture fast = picture;
        denoise::filterPictureWords(fast, settings);
        GreyPicture slow = filteredByHand(picture, settings);
        ASSERT_EQ(fast.pixels, slow.pixels);
        // One channel alone: its words as the plain sums make them, the other's as they came.
        GreyPicture onlyB = picture;
        denoise::filterChannelWords(onlyB, apt::kChannelB, settings);
        for (int y = 0; y < picture.height; y += 13) {
            ASSERT_TRUE(
                std::equal(onlyB.row(y), onlyB.row(y) + apt::kChannelB.sync, picture.row(y)))
                << y;
            ASSERT_TRUE(std::equal(onlyB.row(y) + apt::kChannelB.sync,
                                   onlyB.row(y) + apt::kWordsPerLine,
                                   slow.row(y) + apt::kChannelB.sync))
                << y;
        }
        // Everything but the picture words is as it came.
        for (int y = 0; y < picture.height; y += 17) {
            for (int x = 0; x < apt::kWordsPerLine; ++x) {
                if (!isPictureWord(x)) {
                    ASSERT_EQ(fast.row(y)[x], picture.row(y)[x]) << x << "," << y;
                }
            }
        }
    }
}

TEST(LocalWiener, FlatGroundSmoothedAnEdgeKept) {
    GreyPicture picture = noisyPicture(10.0, 8);
    GreyPicture filtered = picture;
    denoise::filterPictureWords(filtered, {1.5 * 100.0, 2});
    // On the flat ground the spread of the words falls to well under half of the noise's.
    auto spread = [](const GreyPicture& p, int from, int to) {
        double sum = 0, squares = 0, n = 0;
        for (int y = 10; y < p.height - 10; ++y) {
            for (int x = from; x < to; ++x)
                sum += p.row(y)[x], squares += p.row(y)[x] * p.row(y)[x], n += 1;
        }
        return std::sqrt(squares / n - (sum / n) * (sum / n));
    };
    const int flatFrom = apt::kChannelA.image + 100, flatTo = apt::kChannelA.image + 300;
    EXPECT_NEAR(spread(picture, flatFrom, flatTo), 10.0, 1.0);
    EXPECT_LT(spread(filtered, flatFrom, flatTo), 4.0);
    // The step stays a step: two words either side of it, the mean of the lines still 60 and 180.
    const int edge = apt::kChannelA.image + apt::kImageWords / 2;
    for (auto [x, level] : {std::pair{edge - 2, 60.0}, std::pair{edge + 1, 180.0}}) {
        double sum = 0;
        for (int y = 0; y < filtered.height; ++y) sum += filtered.row(y)[x];
        EXPECT_NEAR(sum / filtered.height, level, 4.0) << x;
    }
    // A clean picture is left exactly: no spread lies within a noise of 0.
    GreyPicture clean = noisyPicture(0.0, 1), untouched = clean;
    denoise::filterPictureWords(untouched, {0.0, 2});
    EXPECT_EQ(untouched.pixels, clean.pixels);
}

TEST(Denoising, ThePictureByDefaultTheTemperaturesOnlyWhenAsked) {
    products::ProductSettings settings;
    settings.satellite = products::Satellite::Noaa19;
    settings.keepTemperatures = true;
    auto make = [](const GreyPicture& picture, const products::ProductSettings& s) {
        auto result = products::makeProducts(picture, s);
        EXPECT_TRUE(result.has_value()) << result.error().message;
        return std::move(result).value();
    };
    auto said = [](const products::PictureProducts& made) {
        return std::any_of(made.report.begin(), made.report.end(),
                           [](const std::string& l) { return l.starts_with("denoising: "); });
    };
    const GreyPicture noisy = noisyPicture(8.0, 11), clean = noisyPicture(1.0, 11);
    // A clean picture: auto leaves it.
    products::PictureProducts cleanMade = make(clean, settings);
    EXPECT_FALSE(said(cleanMade));
    EXPECT_EQ(cleanMade.grey.pixels, clean.pixels);
    // A noise of three grey levels (48000 Hz at 20 dB) stands above the picture's own blur: auto
    // filters it.
    const GreyPicture moderate = noisyPicture(3.0, 11);
    products::PictureProducts moderateMade = make(moderate, settings);
    EXPECT_TRUE(said(moderateMade));
    EXPECT_NE(moderateMade.grey.pixels, moderate.pixels);
    // A noisy one: the grey picture is filtered, the table keeps each word's own temperature.
    settings.denoise = products::Denoise::Off;
    products::PictureProducts off = make(noisy, settings);
    settings.denoise = products::Denoise::Auto;
    products::PictureProducts automatic = make(noisy, settings);
    EXPECT_FALSE(said(off));
    EXPECT_TRUE(said(automatic));
    EXPECT_EQ(off.grey.pixels, noisy.pixels);
    EXPECT_NE(automatic.grey.pixels, noisy.pixels);
    ASSERT_TRUE(off.temperatures && automatic.temperatures);
    EXPECT_EQ(off.temperatures->kelvin.size(), automatic.temperatures->kelvin.size());
    for (std::size_t i = 0; i < off.temperatures->kelvin.size(); i += 97) {
        const double a = off.temperatures->kelvin[i], b = automatic.temperatures->kelvin[i];
        ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i;
    }
    // Asked for by name, the table takes the filtered words too.
    settings.denoiseAsked = true;
    products::PictureProducts asked = make(noisy, settings);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < off.temperatures->kelvin.size(); ++i) {
        differ += std::isfinite(off.temperatures->kelvin[i]) &&
                  off.temperatures->kelvin[i] != asked.temperatures->kelvin[i];
    }
    EXPECT_GT(differ, off.temperatures->kelvin.size() / 4);
    // A noise of a grey level or two, which auto leaves in a picture, is filtered out of the
    // words the temperatures are asked to take: each level there stands for half a kelvin or more.
    const GreyPicture faint = noisyPicture(2.0, 11);
    EXPECT_TRUE(said(make(faint, settings)));
    settings.keepTemperatures = false;
    EXPECT_FALSE(said(make(faint, settings)));
    settings.denoiseAsked = false;
    settings.keepTemperatures = true;
    EXPECT_FALSE(said(make(faint, settings)));
}

} // namespace

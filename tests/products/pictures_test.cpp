// The pictures the products are made of: orientation, enhancement, the colour scales, the
// legend and its font, and the half of the line a channel keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "apt/apt_format.h"
#include "products/bitmap_font.h"
#include "products/channel_select.h"
#include "products/colour_maps.h"
#include "products/enhancement.h"
#include "products/legend.h"
#include "products/orientation.h"

using images::ColourPicture;
using images::GreyPicture;
using images::makeColourPicture;
using images::makePicture;

namespace {

// A picture of 2080-word lines whose every word tells where it stands: line y, column x gives
// (x + 3 y) % 256.
GreyPicture numberedPicture(int lines) {
    GreyPicture picture = makePicture(apt::kWordsPerLine, lines);
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < apt::kWordsPerLine; ++x)
            picture.row(y)[x] = static_cast<uint8_t>((x + 3 * y) % 256);
    }
    return picture;
}

// Both ranges are half open, from a channel's first picture word up to its first telemetry word.
// Words outside them must keep their place within the line and their value, and the orientation
// and enhancement tests rely on this.
bool isImageWord(int x) {
    return (x >= apt::kChannelA.image && x < apt::kChannelA.telemetry) ||
           (x >= apt::kChannelB.image && x < apt::kChannelB.telemetry);
}

// The expected source of each word is worked out here as a line and a word of the untouched
// original, so words that must stay put are checked as strictly as those that move.
TEST(Orientation, TurnsEachChannelWithinItsHalf) {
    struct Case {
        const char* name;
        products::Orientation orientation;
        bool linesTurn, wordsTurn;
    };
    // A rotation reverses both the lines and the words. A flip on top reverses the lines again,
    // which cancels out, and leaves only the words reversed: the mirror of the fourth case.
    const Case cases[] = {
        {"rotate", {true, false, false}, true, true},
        {"flip", {false, true, false}, true, false},
        {"mirror", {false, false, true}, false, true},
        {"rotate and flip: a mirror", {true, true, false}, false, true},
        {"nothing", {}, false, false},
    };
    const int lines = 5;
    GreyPicture original = numberedPicture(lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GreyPicture turned = original;
        products::orientAptPicture(turned, c.orientation);
        for (int y = 0; y < lines; ++y) {
            int fromLine = c.linesTurn ? lines - 1 - y : y;
            for (int x = 0; x < apt::kWordsPerLine; ++x) {
                int fromWord = x;
                if (c.wordsTurn && isImageWord(x)) {
                    int image =
                        x < apt::kChannelB.sync ? apt::kChannelA.image : apt::kChannelB.image;
                    // The reversal runs within one channel's picture: its first word comes from
                    // its last and the other way round, never from the other channel.
                    fromWord = image + apt::kImageWords - 1 - (x - image);
                }
                ASSERT_EQ(turned.at(x, y), original.at(fromWord, fromLine)) << x << "," << y;
            }
        }
    }
    // A grid of one channel's words, three values a cell: turned whole.
    std::vector<int> grid = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    // Twelve values at two cells a line and three values a cell make two lines of two cells. The
    // half turn puts cell 4 first, and its three values must move together.
    products::orientGrid(grid, 2, {true, false, false}, 3);
    EXPECT_EQ(grid, (std::vector<int>{4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}));
}

TEST(Enhancement, ChangesOnlyThePictureWords) {
    GreyPicture original = numberedPicture(40);
    for (int y = 0; y < original.height; ++y) {
        // Channel A's picture squeezed into 100..139: equalisation spreads it over 0..255.
        for (int x = apt::kChannelA.image; x < apt::kChannelA.telemetry; ++x)
            original.row(y)[x] = static_cast<uint8_t>(100 + (x + y) % 40);
    }
    GreyPicture equalized = original;
    products::equalizeChannels(equalized);
    GreyPicture gamma = original;
    products::applyGamma(gamma, 2.0);
    // Counts of channel A's equalized words by quarter of the scale: levels 0 to 63 go to the
    // first, 192 to 255 to the last.
    std::array<long, 4> quarters{};
    for (int y = 0; y < original.height; ++y) {
        for (int x = 0; x < apt::kWordsPerLine; ++x) {
            if (!isImageWord(x)) {
                ASSERT_EQ(equalized.at(x, y), original.at(x, y)) << x;
                ASSERT_EQ(gamma.at(x, y), original.at(x, y)) << x;
                continue;
            }
            if (x < apt::kChannelA.telemetry) quarters[equalized.at(x, y) / 64]++;
            // 255 (v / 255)^(1/2): 64 becomes 127.75, rounded 128.
            if (original.at(x, y) == 64) {
                EXPECT_EQ(gamma.at(x, y), 128);
            }
        }
    }
    // Equal shares of the words in each quarter of the scale, to within a level's share.
    long total = quarters[0] + quarters[1] + quarters[2] + quarters[3];
    // Over the 40 lines each column runs through the 40 levels once, so a level holds exactly 1/40
    // of the words. Equalisation moves a level as a whole, so a quarter may miss its share by one
    // level; 0.01 is slack on top.
    for (long q : quarters)
        EXPECT_NEAR(static_cast<double>(q) / static_cast<double>(total), 0.25, 1.0 / 40 + 0.01);
    // One level only: left as it is.
    GreyPicture flat = makePicture(apt::kWordsPerLine, 3, 77);
    products::equalizeChannels(flat);
    EXPECT_EQ(flat.pixels, std::vector<uint8_t>(flat.pixels.size(), 77));
}

// Relative luminance of an sRGB colour, 0 for black to 1 for white: each component is made linear
// first, since the stored values are not proportional to light, then weighted red, green, blue.
double luminance(ColourPicture::Colour c) {
    auto linear = [](uint8_t v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
}

TEST(ColourMaps, TemperaturesBrightenEvenlyAndTheCompositeTellsCloudLandAndSea) {
    // Below the least possible luminance, so that the first step passes even if the scale starts
    // at black.
    double previous = -1;
    for (int i = 0; i <= 20; ++i) {
        double now = luminance(products::temperatureColour(i / 20.0));
        EXPECT_GT(now, previous) << i; // the order reads in grey too
        previous = now;
    }
    ColourPicture::Colour cold = products::temperatureColour(0.0),
                          warm = products::temperatureColour(1.0);
    EXPECT_GT(cold[2], cold[0]); // violet-blue
    EXPECT_GT(warm[0], warm[2]); // yellow
    // A fraction below 0 is held at the cold end.
    EXPECT_EQ(products::temperatureColour(-3.0), cold);

    ColourPicture::Colour sea = products::compositeColour(0.05, 0.0);
    ColourPicture::Colour land = products::compositeColour(0.25, 0.05);
    ColourPicture::Colour cloud = products::compositeColour(0.9, 0.8);
    ColourPicture::Colour highCloudAtNight = products::compositeColour(0.0, 1.0);
    EXPECT_GT(sea[2], sea[0]);
    EXPECT_GT(sea[2], sea[1]);
    EXPECT_GT(land[1], land[2]);
    // A high second value alone must give near white as well as two high ones. Components less
    // than 12 apart out of 255 keep it neutral, without a visible tint.
    for (ColourPicture::Colour white : {cloud, highCloudAtNight}) {
        EXPECT_GT(luminance(white), 0.5);
        EXPECT_LT(*std::max_element(white.begin(), white.end()) -
                      *std::min_element(white.begin(), white.end()),
                  12);
    }
}

TEST(Legend, LabelsTheScaleInDegrees) {
    // Whole tens of degrees around the 1st to 99th percentiles of what is shown.
    std::vector<double> kelvin;
    for (int i = 0; i <= 1000; ++i)
        kelvin.push_back(240.0 + 0.05 * i); // 240 .. 290 K: -33.15 .. 16.85 C
    // A word without a temperature. It must not enter the percentiles: NaN compares false with
    // every number, so it has no place in a sorted order.
    kelvin.push_back(std::nan(""));
    EXPECT_EQ(products::spanOf({250.0}), (std::pair<double, double>{250.0, 250.0}));
    // The 1st and 99th percentiles lie near 240.5 and 289.5 K, or -32.65 and 16.35 C. Widened
    // outwards to whole tens they give -40 and 20.
    products::TemperatureScale scale = products::scaleFor(products::spanOf(kelvin));
    EXPECT_DOUBLE_EQ(scale.coldest, 273.15 - 40);
    EXPECT_DOUBLE_EQ(scale.warmest, 273.15 + 20);
    EXPECT_EQ(products::colourOf(scale, scale.coldest), products::temperatureColour(0.0));
    EXPECT_EQ(products::colourOf(scale, std::nan("")), (ColourPicture::Colour{0, 0, 0}));

    ColourPicture legend = products::drawLegend(scale, apt::kImageWords);
    EXPECT_EQ(legend.width, apt::kImageWords);
    EXPECT_EQ(legend.height, products::kLegendHeight);
    // Ink below the bar at each label: -40, -30, ..., 20 at ten-degree steps across 845 cells.
    auto inkAt = [&](int x) {
        // Searches a box of 14 rows and 7 columns for one bright pixel, so a label need not have
        // ink exactly at its centre.
        for (int y = 25; y < 39; ++y) {
            for (int dx = -3; dx <= 3; ++dx) {
                if (legend.at(x + dx, y)[0] > 200) return true;
            }
        }
        return false;
    };
    for (int celsius = -40; celsius <= 20; celsius += 10) {
        // The bar has a margin of 32 cells at each end, and its 845 cells span 844 steps. For -30
        // that is 10 / 60 of 844, rounded to 141, so x is 173.
        int x =
            32 + static_cast<int>(std::lround((celsius + 40) / 60.0 * (apt::kImageWords - 64 - 1)));
        EXPECT_TRUE(inkAt(x)) << celsius;
    }
    // Cell 102, midway between the labels at 32 and 173. This shows that the ink found above
    // belongs to separate labels and not to a continuous line.
    EXPECT_FALSE(inkAt(32 + (apt::kImageWords - 64) / 12))
        << "no label halfway between -40 and -30";
}

TEST(BitmapFont, DrawsItsGlyphsAtScale) {
    EXPECT_EQ(products::textWidth("", 2), 0);
    // The degree sign is two bytes in UTF-8 but counts as one glyph: five glyphs of 5 cells and
    // four gaps of 1 make 29. The literal is split before the C because C is a hex digit and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(products::textWidth("-40\xc2\xb0"
                                  "C",
                                  1),
              5 * 5 + 4);
    EXPECT_EQ(products::textWidth("12", 3), (2 * 5 + 1) * 3);
    ColourPicture picture = makeColourPicture(20, 10);
    products::drawText(picture, 1, 1, "1", 1, {255, 0, 0});
    // The glyph of 1: its stem in the middle column, its foot three cells wide.
    std::string rows;
    // At scale 1 the glyph fills 5 columns and 7 rows from its top left corner at (1, 1); each row
    // is written as text and closed by a slash.
    for (int y = 1; y < 8; ++y) {
        for (int x = 1; x < 6; ++x) rows += picture.at(x, y)[0] == 255 ? '#' : '.';
        rows += '/';
    }
    EXPECT_EQ(rows, "..#../.##../..#../..#../..#../..#../.###./");
    ColourPicture edge = makeColourPicture(4, 4);
    // At scale 2 the glyph spans columns -5 to 4, so the picture's four columns all fall under the
    // bar. The parts outside must be clipped without shifting what remains.
    products::drawText(edge, -5, -6, "-", 2,
                       {9, 9, 9}); // the bar of the minus at rows 0 and 1, mostly outside
    EXPECT_EQ(edge.at(0, 0)[0], 9);
    EXPECT_EQ(edge.at(3, 1)[0], 9);
    EXPECT_EQ(edge.at(0, 2)[0], 0);
}

TEST(ChannelSelect, KeepsTheChosenHalf) {
    GreyPicture picture = makePicture(apt::kWordsPerLine, 2);
    for (int x = 0; x < apt::kWordsPerLine; ++x)
        picture.row(0)[x] = picture.row(1)[x] = x < 1040 ? 1 : 2;
    GreyPicture a = products::selectChannel(picture, products::PictureHalf::A);
    GreyPicture b = products::selectChannel(picture, products::PictureHalf::B);
    EXPECT_EQ(a.width, 1040);
    // Two lines of 1040 words, hence 2080 values, each of them from the left half.
    EXPECT_EQ(a.pixels, std::vector<uint8_t>(2080, 1));
    EXPECT_EQ(b.pixels, std::vector<uint8_t>(2080, 2));
    EXPECT_EQ(products::selectChannel(picture, products::PictureHalf::Both).pixels, picture.pixels);
}

} // namespace

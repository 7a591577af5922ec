// What the companion tools share: the APT line, the test card and picture files.
#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <span>
#include <string>
#include <vector>
#include <zlib.h>

#include "apt/apt_format.h"
#include "apt/test_card.h"
#include "outputs/output_file.h"
#include "picture_files/pgm_file.h"
#include "picture_files/picture_file.h"
#include "picture_files/png_file.h"
#include "tests/support/temp_folder.h"

using images::ColourPicture;
using images::GreyPicture;
using images::makeColourPicture;
using images::makePicture;
using images::PictureLimits;

namespace {

using picture_files::PictureErrorKind;
using picture_files::readPicture;
using picture_files::savePicture;

// Turns line words into a string a failed comparison can print: 'W' for white, '.' for black. A
// word at another level becomes '?', which no expected pattern holds, so a sync word that is
// merely grey fails the test too.
std::string levels(std::span<const uint8_t> words) {
    std::string text;
    for (uint8_t w : words) text += w == apt::kWhite ? 'W' : w == apt::kBlack ? '.' : '?';
    return text;
}

// Both patterns are 39 words long with seven pulses. In A a pulse is two words wide and comes
// every four words; in B it is three wide and comes every five. The lengths matter because the
// composed line is compared over exactly 39 words.
TEST(AptFormat, SyncPatterns) {
    EXPECT_EQ(levels(apt::syncAWords()), "....WW..WW..WW..WW..WW..WW..WW.........");
    EXPECT_EQ(levels(apt::syncBWords()), "....WWW..WWW..WWW..WWW..WWW..WWW..WWW..");
}

TEST(AptFormat, TelemetryWedges) {
    const std::pair<long, int> lines[] = {{0, 1},    {7, 1},   {8, 2},    {71, 9},
                                          {127, 16}, {128, 1}, {1000, 14}};
    for (auto [line, wedge] : lines) EXPECT_EQ(apt::wedgeOfLine(line), wedge) << line;
    // The division is in whole numbers and rounds down: wedge 1 is 255 / 8 = 31, wedge 2 is 63,
    // wedge 4 is 127 and wedge 8 is full white. Multiplying last would give 0 for wedges 1 to 7.
    for (int wedge = 1; wedge <= 8; ++wedge) EXPECT_EQ(apt::wedgeLevel(wedge), 255 * wedge / 8);
    EXPECT_EQ(apt::wedgeLevel(9), 0);
}

TEST(AptFormat, ComposedLine) {
    std::array<uint8_t, apt::kImageWords> a, b;
    a.fill(77);
    b.fill(199);
    // Channel A dark in space (a visible channel), B bright (a thermal one): the minute markers
    // stand out from each.
    std::array<apt::TelemetryLevels, 2> telemetry{apt::staircaseLevels(), apt::staircaseLevels()};
    telemetry[0].space = 10;
    telemetry[1].space = 248;
    telemetry[0].wedges[9] = 104;
    telemetry[1].wedges[9] = 105;
    telemetry[0].wedges[15] = 63;
    telemetry[1].wedges[15] = 127;
    struct LineCase {
        long line;
        uint8_t spaceA, spaceB, wedgeA, wedgeB;
    };
    const LineCase cases[] = {{0, 255, 0, 31, 31},
                              {5, 10, 248, 31, 31},
                              {64, 10, 248, 0, 0},
                              {121, 255, 0, 63, 127},
                              {200, 10, 248, 104, 105}};
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Made anew and zeroed for each case, so that words left from an earlier line cannot make
        // a later case pass.
        std::array<uint8_t, apt::kWordsPerLine> words{};
        apt::composeLine(words, c.line, a, b, telemetry);
        std::span<const uint8_t> all(words);
        EXPECT_EQ(levels(all.subspan(0, 39)), levels(apt::syncAWords()));
        EXPECT_EQ(levels(all.subspan(1040, 39)), levels(apt::syncBWords()));
        // From here the first and last word of each field are checked, so a field that starts or
        // ends one word off is caught. Channel A has space at 39 to 85, picture at 86 to 994 and
        // telemetry at 995 to 1039; channel B has the same layout 1040 words further on.
        EXPECT_EQ(words[39], c.spaceA);
        EXPECT_EQ(words[85], c.spaceA);
        EXPECT_EQ(words[1079], c.spaceB);
        EXPECT_EQ(words[1125], c.spaceB);
        EXPECT_EQ(words[86], 77);
        EXPECT_EQ(words[994], 77);
        EXPECT_EQ(words[1126], 199);
        EXPECT_EQ(words[2034], 199);
        EXPECT_EQ(words[995], c.wedgeA);
        EXPECT_EQ(words[1039], c.wedgeA);
        EXPECT_EQ(words[2035], c.wedgeB);
        EXPECT_EQ(words[2079], c.wedgeB);
    }
}

// The amplitude rises from 0.13 at black to 1.0 at white, so black still leaves some carrier. The
// middle value shows that the rise is straight: 0.13 + 0.87 / 2 = 0.565.
TEST(AptFormat, AmplitudeOfAWord) {
    EXPECT_DOUBLE_EQ(apt::wordAmplitude(255), 1.0);
    EXPECT_NEAR(apt::wordAmplitude(0), 0.13, 1e-12);
    EXPECT_NEAR(apt::wordAmplitude(127.5), 0.565, 1e-12);
}

// The negative is compared pixel by pixel with 255 minus the card, so the checks on the card's
// steps and grid below hold for it in reverse.
TEST(TestCard, StepsGridAndNegative) {
    GreyPicture card = makeTestCard(909, 60);
    GreyPicture negative = makeTestCard(909, 60, true);
    ASSERT_EQ(card.width, 909);
    ASSERT_EQ(card.height, 60);
    for (std::size_t i = 0; i < card.pixels.size(); ++i)
        ASSERT_EQ(negative.pixels[i], 255 - card.pixels[i]);
    // The bottom fifth steps from black to white, left to right.
    const uint8_t* steps = card.row(59);
    EXPECT_EQ(steps[0], 0);
    EXPECT_EQ(steps[908], 255);
    // Neighbours may be equal, as they are within a step; what fails is a pixel darker than the
    // one to its left.
    for (int x = 1; x < 909; ++x) ASSERT_GE(steps[x], steps[x - 1]);
    // Above it a grid of bright lines stands on a dark ground.
    EXPECT_EQ(card.at(0, 10), 230);
    // Columns 0 and 64 are on upright grid lines and row 0 is on a level one, while column 30 of
    // row 10 lies in the dark between them.
    EXPECT_EQ(card.at(64, 10), 230);
    EXPECT_EQ(card.at(30, 10), 48);
    EXPECT_EQ(card.at(30, 0), 230);
}

// The last limit is on the number of pixels, 268435456, and is far below 100000 x 100000. A
// picture can therefore keep within both sides and still be refused for its area.
constexpr PictureLimits kRoomy{100000, 100000, 1L << 28};

// Copies by the string's own length, so zero bytes inside the text survive. Chars that are
// negative on some platforms become the bytes 128 to 255.
std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PgmFile, ReadsBinaryPlainAndWideSamples) {
    struct PgmCase {
        std::string name, text;
        std::vector<uint8_t> pixels;
    };
    // Samples are scaled from the declared maximum to 255: with a maximum of 15, sample 5 becomes
    // 5 x 255 / 15 = 85. Wide samples have the high byte first, so 80 00 is 32768 of 65535 and
    // rounds to 128. That text is built with its length given, since its last byte is zero and
    // would otherwise end it. In the short header the digits follow P5 directly: width 1, height
    // 1, maximum 1, so sample 1 is full white.
    const PgmCase cases[] = {
        {"binary", std::string("P5\n3 1\n255\n") + "\x01\x80\xff", {1, 128, 255}},
        {"comment", std::string("P5 # made here\n2 1 # size\n255\n") + "\x07\x08", {7, 8}},
        {"plain, max 15", "P2\n2 2\n15\n0 15\n 5\n10\n", {0, 255, 85, 170}},
        {"16-bit",
         std::string("P5\n2 1\n65535\n") + std::string("\xff\xff\x80\x00", 4),
         {255, 128}},
        {"a short header", std::string("P51 1 1\n") + "\x01", {255}},
    };
    TempFolder folder;
    for (const PgmCase& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("p.pgm", bytesOf(c.text));
        auto picture = readPicture(folder / "p.pgm", kRoomy);
        ASSERT_TRUE(picture.has_value()) << picture.error().message;
        EXPECT_EQ(picture->pixels, c.pixels);
    }
    // A declared size is held against the limits and against what the file holds before any
    // memory is set aside: a header that declares a gigabyte is refused as a header.
    const struct {
        // The message is a fragment to be found in the refusal, not the whole of it.
        std::string text, message;
        PictureErrorKind kind;
    } bad[] = {
        {"P5\n3 1\n255\n\x01", "shorter than its header", PictureErrorKind::Damaged},
        {"P2\n2 1\n255\n3", "shorter than its header", PictureErrorKind::Damaged},
        {"P5\n10000 10000\n255\n\x01\x02", "shorter than its header", PictureErrorKind::Damaged},
        {"P2\n10000 10000\n255\n1 2 3", "shorter than its header", PictureErrorKind::Damaged},
        {"P5\n100001 1\n255\n", "declares 100001 x 1 pixels, more than the 100000 x 100000",
         PictureErrorKind::TooLarge},
        {"P5\n100000 100000\n255\n", "(268435456 pixels in all)", PictureErrorKind::TooLarge},
        {"P5\n0 1\n255\n", "damaged", PictureErrorKind::Damaged},
        {"P5\nx 1\n255\n", "damaged", PictureErrorKind::Damaged},
        {"P5\n1234567890 1\n255\n", "damaged", PictureErrorKind::Damaged},
        {"P6\n1 1\n255\nabc", "neither a PNG nor a PGM", PictureErrorKind::NotAPicture},
    };
    // The order of the checks shows in the kinds. 10000 x 10000 is 100000000 pixels, within the
    // limits, so it is refused as Damaged for the bytes it lacks. 100001 x 1 breaks the width
    // limit, and 100000 x 100000 breaks the pixel limit alone; both are TooLarge although their
    // pixel data is absent as well.
    for (const auto& [text, message, kind] : bad) {
        SCOPED_TRACE(text);
        folder.write("bad.pgm", bytesOf(text));
        auto read = readPicture(folder / "bad.pgm", kRoomy);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, kind);
        EXPECT_NE(read.error().message.find(message), std::string::npos) << read.error().message;
    }
}

// An RGB PNG as another program would write it.
void writeColourPng(const std::filesystem::path& name, int width, const std::vector<uint8_t>& rgb) {
    // The picture is one row high, so rgb must hold at least three bytes for each pixel of the
    // width. The function returns void because ASSERT_NE can stand only in such a function.
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), 1, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_row(png, rgb.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closed here because libpng borrows the FILE handed to png_init_io and does not close it.
    std::fclose(file);
}

TEST(PictureFile, WritesAndReadsBothFormats) {
    TempFolder folder;
    GreyPicture picture = makePicture(5, 3);
    // The fifteen pixels take the values 0, 17, 34 and so on to 238, all different, so swapped
    // rows or columns cannot go unnoticed.
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        picture.pixels[i] = static_cast<uint8_t>(i * 17);
    for (const char* name : {"p.png", "p.PGM", "p.pgm", "noextension"}) {
        SCOPED_TRACE(name);
        auto saved = savePicture(folder / name, picture);
        ASSERT_TRUE(saved.has_value()) << saved.error().message;
        std::vector<uint8_t> bytes = folder.read(name);
        std::string extension = std::filesystem::path(name).extension().string();
        // The extension chooses the format whatever its case, and a name without one gets a PNG. A
        // PGM starts with 'P', a PNG with the byte 0x89 of its signature.
        EXPECT_EQ(bytes[0], extension == ".pgm" || extension == ".PGM" ? 'P' : 0x89);
        auto back = readPicture(folder / name, kRoomy);
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(back->width, 5);
        EXPECT_EQ(back->height, 3);
        EXPECT_EQ(back->pixels, picture.pixels);
    }
    // Only the pictures themselves are left: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4);
}

// The picture data of a PNG, its IDAT chunks joined and inflated by zlib itself: nothing unless
// the stream is whole, its check sum right, and it ends where the last chunk does.
std::optional<std::vector<uint8_t>> inflatedData(const std::vector<uint8_t>& file,
                                                 std::size_t expected) {
    std::vector<uint8_t> stream;
    // Chunks start after the 8-byte signature. Each has a 4-byte length, high byte first, a 4-byte
    // type, its data and a 4-byte check sum, hence the 12 bytes added to the length for each step.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        std::size_t length = std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
                             std::size_t{file[at + 2]} << 8 | file[at + 3];
        if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 8), "IDAT")) {
            stream.insert(stream.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        }
        at += 12 + length;
    }
    // One byte more than expected, so that a stream one byte too long still inflates and is then
    // turned down by its size. A longer one runs out of room, and uncompress2 reports an error.
    std::vector<uint8_t> data(expected + 1);
    uLongf size = static_cast<uLongf>(data.size());
    uLong used = static_cast<uLong>(stream.size());
    // uncompress2 changes both counts: size goes in as the room and comes out as the bytes
    // written, used comes out as the bytes consumed. A used below the stream's size means that
    // bytes follow the end of the zlib data.
    if (uncompress2(data.data(), &size, stream.data(), &used) != Z_OK || used != stream.size() ||
        size != expected)
        return std::nullopt;
    data.resize(size);
    return data;
}

// However many threads compress it, a picture gives the same file, which zlib and libpng read
// back whole: pictures of many pieces, grey and colour, and one whose rows are each wider than
// a piece.
TEST(PictureFile, AnyNumberOfThreadsWriteTheSameFile) {
    TempFolder folder;
    // Each call replaces p.png and returns its bytes, read after the commit. The checks are EXPECT
    // because an ASSERT cannot stand in a function that returns a value.
    auto written = [&](const auto& picture, unsigned threads) {
        auto output = outputs::OutputFile::open((folder / "p.png").string(), {});
        EXPECT_TRUE(output.has_value());
        auto png = picture_files::writePng(*output, picture, threads);
        EXPECT_TRUE(png.has_value()) << png.error().message;
        EXPECT_TRUE(output->finish() && output->commit());
        return folder.read("p.png");
    };
    auto fill = [](std::vector<uint8_t>& pixels) {
        uint32_t state = 1;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            state = state * 1664525u + 1013904223u; // noise over a ramp, as a noisy pass shows
            // The top four bits of the state add 0 to 15 to a ramp that goes up one level every
            // seven bytes; the cast wraps the sum at 256. The state starts at 1 in each call, so
            // runs see the same pictures.
            pixels[i] = static_cast<uint8_t>(i / 7 + (state >> 28));
        }
    };
    GreyPicture pass = makePicture(apt::kWordsPerLine, 1200);
    GreyPicture wide = makePicture(700000, 3);
    ColourPicture colour = makeColourPicture(apt::kImageWords, 400);
    fill(pass.pixels);
    fill(wide.pixels);
    fill(colour.pixels);
    for (const GreyPicture* grey : {&pass, &wide}) {
        SCOPED_TRACE(grey->width);
        std::vector<uint8_t> one = written(*grey, 1);
        EXPECT_EQ(written(*grey, 3), one);
        EXPECT_EQ(written(*grey, 8), one);
        EXPECT_EQ(written(*grey, 16), one); // the most that run at once
        // Inflated PNG data has a filter byte ahead of each row, so the height is added to the
        // pixel bytes: 700000 x 3 + 3 = 2100003 for the wide picture.
        std::optional<std::vector<uint8_t>> data =
            inflatedData(one, grey->pixels.size() + static_cast<std::size_t>(grey->height));
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ((*data)[0], 2); // every row taken against the one above
        // This needs limits of its own, as a width of 700000 is beyond the 100000 of kRoomy. The
        // file read is the one the last call left, written with 16 threads.
        auto back = readPicture(folder / "p.png", PictureLimits{1000000, 2000, 1L << 30});
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(back->pixels, grey->pixels);
    }
    // The colour picture is checked through its inflated size and not read back, because
    // readPicture would return it as grey.
    std::vector<uint8_t> one = written(colour, 1);
    EXPECT_EQ(written(colour, 5), one);
    EXPECT_TRUE(inflatedData(one, colour.pixels.size() + static_cast<std::size_t>(colour.height))
                    .has_value());
}

TEST(PictureFile, ColourComesInAsGrey) {
    TempFolder folder;
    writeColourPng(folder / "rgb.png", 3, {255, 255, 255, 0, 0, 0, 0, 255, 0});
    auto grey = readPicture(folder / "rgb.png", kRoomy);
    ASSERT_TRUE(grey.has_value()) << grey.error().message;
    EXPECT_EQ(grey->pixels[0], 255);
    EXPECT_EQ(grey->pixels[1], 0);
    // Pure green should come to 0.7152 x 255, about 182; the margin of 2 leaves room for rounding.
    EXPECT_NEAR(grey->pixels[2], 182, 2); // green weighs 0.7152
}

// A PNG whose header declares a size, and then ends: what a reader must refuse before it sets
// memory aside for the picture.
void writePngHeader(const std::filesystem::path& name, png_uint_32 width, png_uint_32 height) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Lifts libpng's own size limits on the writing side, so that the header gets written and the
    // refusal under test is the reader's.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Writes the signature and the header chunk. No row and no end chunk follow, so the file stops
    // there.
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST(PictureFile, RefusesWhatIsNoPicture) {
    TempFolder folder;
    GreyPicture picture = makePicture(40, 40, 9);
    auto saved = savePicture(folder / "whole.png", picture);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    std::vector<uint8_t> whole = folder.read("whole.png");
    folder.write(
        "cut.png",
        std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    folder.write("empty.png", {});
    folder.write("text.png", {'h', 'e', 'l', 'l', 'o'});
    // A failed ASSERT inside the helper leaves only the helper; this wrapper ends the test as
    // well. The first size is over the height limit. The second keeps within both sides, but its
    // 900000000 pixels exceed the 268435456 allowed.
    ASSERT_NO_FATAL_FAILURE(writePngHeader(folder / "huge.png", 100000, 1000000));
    ASSERT_NO_FATAL_FAILURE(writePngHeader(folder / "wide.png", 30000, 30000));
    // A folder with a picture's name must be told apart from a file that cannot be read, so it has
    // a kind of its own.
    std::filesystem::create_directory(folder / "folder.png");
    const struct {
        std::string name, message;
        PictureErrorKind kind;
    } cases[] = {
        {"missing.png", "No such file", PictureErrorKind::Unreadable},
        {"empty.png", "empty", PictureErrorKind::Empty},
        {"text.png", "neither a PNG nor a PGM", PictureErrorKind::NotAPicture},
        {"cut.png", "", PictureErrorKind::Damaged},
        {"folder.png", "it is a folder", PictureErrorKind::Folder},
        {"huge.png", "declares 100000 x 1000000 pixels", PictureErrorKind::TooLarge},
        {"wide.png", "declares 30000 x 30000 pixels", PictureErrorKind::TooLarge},
    };
    for (const auto& [name, message, kind] : cases) {
        SCOPED_TRACE(name);
        auto read = readPicture(folder / name, kRoomy);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, kind);
        EXPECT_FALSE(read.error().message.empty());
        EXPECT_NE(read.error().message.find(message), std::string::npos) << read.error().message;
    }
}

} // namespace

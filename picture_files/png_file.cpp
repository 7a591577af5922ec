#include "picture_files/png_file.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

#include "picture_files/row_deflate.h"

using images::beyondLimits;
using images::ColourPicture;
using images::GreyPicture;
using images::makePicture;
using images::PictureLimits;
using images::withinLimits;

// libpng reports an error by a long jump back to the setjmp of the function that started the
// work. That function (runWithJump below) changes none of its own objects after setjmp; what
// the work fills lives in the caller's frame, and the functions libpng calls back hold no
// object with a destructor when they raise an error.
namespace picture_files {

namespace {

// The bytes read before libpng starts (the signature, and IHDR up to the picture's height)
// come first, then the file.
struct ReadWork {
    std::vector<uint8_t> first;
    std::size_t taken = 0;
    std::FILE* file;
    GreyPicture picture;
    std::string error;
};

// Rows of `width` pixels, row y at rows + y * stride, grey or RGB, and the pieces of their
// compressed stream as they come.
struct WriteWork {
    outputs::OutputFile* output;
    int width, height, colourType;
    const uint8_t* rows;
    std::size_t stride;
    std::string error;
    std::vector<std::vector<uint8_t>> pieces;
    std::span<const ColourPicture::Colour> palette = {}; // a palette PNG's entries
};

void keepError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error->empty()) *error = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Every picture PNG allows: the reader checks its own limits, the writer has none of its own.
constexpr png_uint_32 kLargestSide = PNG_UINT_31_MAX;

void readFromWork(png_structp png, png_bytep into, png_size_t count) {
    auto* work = static_cast<ReadWork*>(png_get_io_ptr(png));
    std::size_t fromFirst = std::min(count, work->first.size() - work->taken);
    std::memcpy(into, work->first.data() + work->taken, fromFirst);
    work->taken += fromFirst;
    if (std::fread(into + fromFirst, 1, count - fromFirst, work->file) != count - fromFirst) {
        png_error(png, "the file ends too early");
    }
}

void readRows(png_structp png, png_infop info, ReadWork& work) {
    png_set_user_limits(png, kLargestSide, kLargestSide);
    png_set_read_fn(png, &work, readFromWork);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    png_byte colour = png_get_color_type(png, info);
    png_byte depth = png_get_bit_depth(png, info);
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colour & PNG_COLOR_MASK_ALPHA || png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_strip_alpha(png);
    if (colour == PNG_COLOR_TYPE_PALETTE || colour & PNG_COLOR_MASK_COLOR)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != 1) png_error(png, "could not turn the picture into grey");
    work.picture = makePicture(static_cast<int>(width), static_cast<int>(height));
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, work.picture.row(static_cast<int>(y)), nullptr);
    }
    png_read_end(png, nullptr);
}

void writeToOutput(png_structp png, png_bytep data, png_size_t length) {
    auto* work = static_cast<WriteWork*>(png_get_io_ptr(png));
    if (!work->output->write(data, length)) png_error(png, "write failed");
}

void flushNothing(png_structp) {}

void writeHead(png_structp png, png_infop info, WriteWork& work) {
    png_set_user_limits(png, kLargestSide, kLargestSide);
    png_set_write_fn(png, &work, writeToOutput, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(work.width),
                 static_cast<png_uint_32>(work.height), 8, work.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (work.colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> entries;
        for (const ColourPicture::Colour& c : work.palette)
            entries.push_back(png_color{c[0], c[1], c[2]});
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    }
    png_write_info(png, info);
}

// libpng frames each piece of the compressed stream as an IDAT chunk, and the end.
void writePieces(png_structp png, png_infop, WriteWork& work) {
    for (const std::vector<uint8_t>& piece : work.pieces) {
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), piece.data(), piece.size());
    }
}

void writeEnd(png_structp png, png_infop, WriteWork&) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
}

template <typename Work>
bool runWithJump(png_structp png, png_infop info, Work& work,
                 void (*steps)(png_structp, png_infop, Work&)) {
    if (setjmp(png_jmpbuf(png))) return false;
    steps(png, info, work);
    return true;
}

} // namespace

bool looksLikePng(std::span<const uint8_t> firstBytes) {
    return firstBytes.size() >= kPngSignatureBytes &&
           png_sig_cmp(firstBytes.data(), 0, kPngSignatureBytes) == 0;
}

namespace {

// The first chunk of a PNG is IHDR: its length and type, then the width and the height.
constexpr std::size_t kHeaderBytes = kPngSignatureBytes + 16;

uint32_t bigEndian(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

} // namespace

tulma::Result<GreyPicture, PictureError> decodePng(std::span<const uint8_t> firstBytes,
                                                   std::FILE* file, const PictureLimits& limits) {
    ReadWork work{{firstBytes.begin(), firstBytes.end()}, 0, file, {}, {}};
    // The declared size is checked before libpng sets memory aside for anything.
    if (work.first.size() < kHeaderBytes) {
        std::size_t had = work.first.size();
        work.first.resize(kHeaderBytes);
        work.first.resize(had + std::fread(work.first.data() + had, 1, kHeaderBytes - had, file));
    }
    if (work.first.size() == kHeaderBytes && std::memcmp(work.first.data() + 12, "IHDR", 4) == 0) {
        long width = bigEndian(work.first.data() + 16), height = bigEndian(work.first.data() + 20);
        if (!withinLimits(width, height, limits)) {
            return tulma::fail(
                PictureError{PictureErrorKind::TooLarge, beyondLimits(width, height, limits)});
        }
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &work.error, keepError, ignoreWarning);
    if (png == nullptr) {
        return tulma::fail(PictureError{PictureErrorKind::Damaged, "libpng could not start"});
    }
    png_infop info = png_create_info_struct(png);
    bool done = info != nullptr && runWithJump(png, info, work, readRows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!done) {
        return tulma::fail(PictureError{PictureErrorKind::Damaged, work.error.empty()
                                                                       ? "libpng could not read it"
                                                                       : work.error});
    }
    return std::move(work.picture);
}

namespace {

// The stream is compressed outside libpng, which compresses in one thread only (each row
// against the one above, and runs alone looked for: APT lines resemble their neighbours, and
// noisy pictures hold few longer matches, so this writes about as small a file as libpng's
// default does, in a third of the time); libpng writes the chunks. Each piece of a round is
// written as soon as it and those before it are made, and all of a round before the next round
// is made, so that what waits stays a few MiB.
tulma::Result<void, PictureError> writeWork(outputs::OutputFile& output, WriteWork& work,
                                            unsigned threads) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &work.error, keepError, ignoreWarning);
    if (png == nullptr) {
        return tulma::fail(PictureError{PictureErrorKind::CannotWrite, "libpng could not start"});
    }
    png_infop info = png_create_info_struct(png);
    bool done = info != nullptr && runWithJump(png, info, work, writeHead);
    RowDeflate stream(work.rows, work.stride, work.stride, work.height, threads);
    // Each piece is written as soon as it is made, beside the making of the next.
    const auto write = [&](std::vector<uint8_t> piece) {
        work.pieces.clear();
        work.pieces.push_back(std::move(piece));
        done = runWithJump(png, info, work, writePieces);
        return done;
    };
    while (done) {
        auto more = stream.next(write);
        if (!more) {
            work.error = more.error().message;
            done = false;
        }
        if (!more || !*more) break;
    }
    done = done && runWithJump(png, info, work, writeEnd);
    png_destroy_write_struct(&png, &info);
    if (!done) {
        return tulma::fail(PictureError{PictureErrorKind::CannotWrite,
                                        output.error()       ? output.error().reason
                                        : work.error.empty() ? "libpng could not write it"
                                                             : work.error});
    }
    return {};
}

} // namespace

tulma::Result<void, PictureError> writePng(outputs::OutputFile& output, const GreyPicture& picture,
                                           unsigned threads) {
    WriteWork work{&output,
                   picture.width,
                   picture.height,
                   PNG_COLOR_TYPE_GRAY,
                   picture.pixels.data(),
                   static_cast<std::size_t>(picture.width),
                   {},
                   {}};
    return writeWork(output, work, threads);
}

tulma::Result<void, PictureError> writePng(outputs::OutputFile& output,
                                           const ColourPicture& picture, unsigned threads) {
    WriteWork work{&output,
                   picture.width,
                   picture.height,
                   PNG_COLOR_TYPE_RGB,
                   picture.pixels.data(),
                   static_cast<std::size_t>(picture.width) * 3,
                   {},
                   {}};
    return writeWork(output, work, threads);
}

tulma::Result<void, PictureError> writePng(outputs::OutputFile& output, const GreyPicture& indices,
                                           std::span<const ColourPicture::Colour> palette,
                                           unsigned threads) {
    if (palette.empty() || palette.size() > 256) {
        return tulma::fail(
            PictureError{PictureErrorKind::CannotWrite, "a palette holds 1 to 256 colours"});
    }
    WriteWork work{&output,
                   indices.width,
                   indices.height,
                   PNG_COLOR_TYPE_PALETTE,
                   indices.pixels.data(),
                   static_cast<std::size_t>(indices.width),
                   {},
                   {},
                   palette};
    return writeWork(output, work, threads);
}

} // namespace picture_files

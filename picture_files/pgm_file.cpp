/*
 * Reads binary and plain PGM pictures into 8-bit grey and writes binary ones. decodePgm parses the
 * header through PgmReader, checks the declared size, then either goes on reading numbers (plain)
 * or fetches the samples as one block (binary). The caller has already taken the first bytes from
 * the stream, so both paths use those up before reading the file, which lets a pipe work without
 * seeking back.
 */
#include "picture_files/pgm_file.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sys/stat.h>

using images::beyondLimits;
using images::GreyPicture;
using images::makePicture;
using images::PictureLimits;
using images::withinLimits;

namespace picture_files {

namespace {

// Differs from EOF and from every byte value, so an end of file that was looked at stays held like
// a byte.
constexpr int kNothingHeld = EOF - 1;

// The header's bytes come first from what was read already, then from the file.
struct PgmReader {
    std::span<const uint8_t> first;
    std::FILE* file;
    std::size_t consumed = 0; // bytes taken from both so far
    int held = kNothingHeld;  // a byte looked at but not taken

    // Looking at a byte past the first ones already moves the file on by one; the byte lives in
    // `held` until take drops it, and repeated peeks return the same one.
    int peek() {
        if (held == kNothingHeld)
            held = consumed < first.size() ? first[consumed] : std::fgetc(file);
        return held;
    }
    // Call it after peek: the byte being dropped must have been fetched, or the count runs ahead
    // of the file's position.
    void take() {
        held = kNothingHeld;
        ++consumed;
    }

    void skipSpaceAndComments() {
        for (int c = peek(); c != EOF; c = peek()) {
            if (c == '#') {
                // The newline is left for the next round, which takes it as white space.
                while (c != EOF && c != '\n') {
                    take();
                    c = peek();
                }
            } else if (std::isspace(c)) {
                take();
            } else {
                return;
            }
        }
    }

    // A decimal number of at most nine digits: more is a damaged header.
    std::optional<long> number() {
        skipSpaceAndComments();
        long value = 0;
        int digits = 0;
        for (int c = peek(); c != EOF && std::isdigit(c); c = peek()) {
            // Nine digits stay below 2147483647, so the value fits even a 32-bit long. The byte
            // that ends a number is held, not taken.
            if (++digits > 9) return std::nullopt;
            value = value * 10 + (c - '0');
            take();
        }
        if (digits == 0) return std::nullopt;
        return value;
    }
};

// The bytes that follow the header in a regular file; nothing for a pipe.
std::optional<long long> bytesLeft(std::FILE* file, std::size_t consumed) {
    // The size counts from the start of the file, so the subtraction expects `consumed` to count
    // from there too, magic number included.
    struct stat status {};
    int fd = fileno(file);
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<long long>(status.st_size) - static_cast<long long>(consumed);
}

PictureError tooShort() {
    return {PictureErrorKind::Damaged, "the PGM picture is shorter than its header says"};
}

} // namespace

bool looksLikePgm(std::span<const uint8_t> firstBytes) {
    return firstBytes.size() >= kPgmMagicBytes && firstBytes[0] == 'P' &&
           (firstBytes[1] == '5' || firstBytes[1] == '2');
}

tulma::Result<GreyPicture, PictureError> decodePgm(std::span<const uint8_t> firstBytes,
                                                   std::FILE* file, const PictureLimits& limits) {
    if (!looksLikePgm(firstBytes)) {
        return tulma::fail(PictureError{PictureErrorKind::NotAPicture, "not a PGM picture"});
    }
    const bool plain = firstBytes[1] == '2';
    PgmReader reader{firstBytes, file, kPgmMagicBytes};
    // Initialisers in one declaration run from left to right, which keeps the reads in the
    // header's order.
    auto width = reader.number(), height = reader.number(), maxValue = reader.number();
    if (!width || !height || !maxValue || *width <= 0 || *height <= 0 || *maxValue <= 0 ||
        *maxValue > 65535) {
        return tulma::fail(PictureError{PictureErrorKind::Damaged, "the PGM header is damaged"});
    }
    if (!withinLimits(*width, *height, limits)) {
        return tulma::fail(
            PictureError{PictureErrorKind::TooLarge, beyondLimits(*width, *height, limits)});
    }
    const int sampleBytes = *maxValue > 255 ? 2 : 1;
    const long long samples = *width * *height;
    // The byte that ended the maximum value is still held; taking it leaves the reader at the
    // first sample. Skipping more white space here could swallow samples that happen to have such
    // values.
    if (!plain) reader.take(); // one white-space byte ends the header
    // A binary sample takes its bytes; a plain one at least a digit and a separator.
    const long long needed = plain ? 2 * samples - 1 : samples * sampleBytes;
    // Three plain samples need at least 5 bytes, as in "1 2 3"; eight 16-bit binary ones need 16.
    // A pipe has no known size, so a short one is found only while reading.
    if (auto left = bytesLeft(file, reader.consumed); left && *left < needed) {
        return tulma::fail(tooShort());
    }

    GreyPicture picture = makePicture(static_cast<int>(*width), static_cast<int>(*height));
    auto scaled = [&](long value) {
        // Adding half the maximum rounds to the nearest: 50 of 100 gives (12750 + 50) / 100 = 128.
        // A sample above the maximum is clamped to it and becomes 255.
        return static_cast<uint8_t>((std::min(value, *maxValue) * 255 + *maxValue / 2) / *maxValue);
    };
    if (plain) {
        for (auto& pixel : picture.pixels) {
            auto value = reader.number();
            if (!value) {
                return tulma::fail(tooShort());
            }
            pixel = scaled(*value);
        }
        return picture;
    }
    // The bytes of the samples already read with the header's first bytes come first.
    std::size_t fromFirst =
        reader.consumed < firstBytes.size() ? firstBytes.size() - reader.consumed : 0;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(samples) *
                               static_cast<std::size_t>(sampleBytes));
    // The smaller of the two counts is copied, so bytes after the last sample are ignored.
    std::size_t copied = std::min(fromFirst, bytes.size());
    std::copy_n(firstBytes.begin() + static_cast<std::ptrdiff_t>(reader.consumed), copied,
                bytes.begin());
    if (std::fread(bytes.data() + copied, 1, bytes.size() - copied, file) !=
        bytes.size() - copied) {
        return tulma::fail(tooShort());
    }
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        // 16-bit samples have their high byte first: 1 and 44 make 300.
        long value = sampleBytes == 1 ? bytes[i] : bytes[2 * i] * 256L + bytes[2 * i + 1];
        picture.pixels[i] = scaled(value);
    }
    return picture;
}

// The maximum is written as 255, so the pixels go out unscaled, straight after the header's last
// newline. Committing the output is left to the caller.
tulma::Result<void, PictureError> writePgm(outputs::OutputFile& output,
                                           const GreyPicture& picture) {
    std::string header =
        "P5\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    auto written = output.write(header.data(), header.size());
    if (written) written = output.write(picture.pixels);
    if (!written)
        return tulma::fail(PictureError{PictureErrorKind::CannotWrite, written.error().reason});
    return {};
}

} // namespace picture_files

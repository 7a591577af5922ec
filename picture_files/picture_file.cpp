/*
 * Opens a picture by name, or standard input for "-", and picks the decoder by the leading bytes,
 * not by the extension. Saving works the other way round: the name's extension chooses PGM, and
 * anything else becomes a PNG. savePicture opens the output, writes to it and commits it, in that
 * order, and a failed write returns before the commit.
 */
#include "picture_files/picture_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "picture_files/pgm_file.h"
#include "picture_files/png_file.h"

using images::GreyPicture;
using images::PictureLimits;

namespace picture_files {

namespace {

// Standard input is not this reader's to close, so it stays open for the rest of the program.
struct ClosedFile {
    void operator()(std::FILE* file) const {
        if (file != stdin) std::fclose(file);
    }
};

} // namespace

tulma::Result<GreyPicture, PictureError> readPicture(const std::string& name,
                                                     const PictureLimits& limits) {
    std::unique_ptr<std::FILE, ClosedFile> file(name == "-" ? stdin
                                                            : std::fopen(name.c_str(), "rb"));
    if (!file) return tulma::fail(PictureError{PictureErrorKind::Unreadable, std::strerror(errno)});
    struct stat status {};
    // On POSIX systems a folder can be opened for reading and fails only at the first read, so it
    // is told apart here to give a clearer message.
    if (fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
        return tulma::fail(PictureError{PictureErrorKind::Folder, "it is a folder"});
    }
    std::array<uint8_t, kPngSignatureBytes> first{};
    std::size_t count = std::fread(first.data(), 1, first.size(), file.get());
    // Tested before the count, so that a failed read is not reported as an empty file.
    if (std::ferror(file.get())) {
        return tulma::fail(PictureError{PictureErrorKind::Unreadable, std::strerror(errno)});
    }
    // Only the bytes really read are passed on, without the array's zero filling. The decoders
    // need them because the stream is already past them.
    std::span<const uint8_t> firstBytes(first.data(), count);
    if (looksLikePng(firstBytes)) return decodePng(firstBytes, file.get(), limits);
    if (looksLikePgm(firstBytes)) return decodePgm(firstBytes, file.get(), limits);
    if (count == 0) return tulma::fail(PictureError{PictureErrorKind::Empty, "the file is empty"});
    return tulma::fail(
        PictureError{PictureErrorKind::NotAPicture, "neither a PNG nor a PGM picture"});
}

// "scan.PGM" counts as PGM, while a file named just ".pgm" has no extension for std::filesystem
// and does not.
bool namesPgm(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".pgm";
}

tulma::Result<void, PictureError> writePicture(outputs::OutputFile& output,
                                               const GreyPicture& picture, bool pgm) {
    return pgm ? writePgm(output, picture) : writePng(output, picture);
}

tulma::Result<void, PictureError> savePicture(const std::string& name, const GreyPicture& picture) {
    auto output = outputs::OutputFile::open(name, {});
    if (!output) {
        return tulma::fail(PictureError{PictureErrorKind::CannotWrite,
                                        outputs::describeOutputError(name, output.error())});
    }
    if (auto written = writePicture(*output, picture, namesPgm(name)); !written) {
        // The writers' messages lack the file's name, so it is added here; describeOutputError is
        // given the name itself.
        return tulma::fail(PictureError{written.error().kind,
                                        "cannot write " + name + ": " + written.error().message});
    }
    if (auto placed = output->commit(); !placed) {
        return tulma::fail(PictureError{PictureErrorKind::CannotWrite,
                                        outputs::describeOutputError(name, placed.error())});
    }
    return {};
}

} // namespace picture_files

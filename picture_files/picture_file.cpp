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

namespace {

struct ClosedFile {
    void operator()(std::FILE* file) const {
        if (file != stdin) std::fclose(file);
    }
};

} // namespace

std::optional<GreyPicture> readPicture(const std::string& name, const PictureLimits& limits, std::string& error) {
    std::unique_ptr<std::FILE, ClosedFile> file(name == "-" ? stdin : std::fopen(name.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = "it is a folder";
        return std::nullopt;
    }
    std::array<uint8_t, kPngSignatureBytes> first{};
    std::size_t count = std::fread(first.data(), 1, first.size(), file.get());
    if (std::ferror(file.get())) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::span<const uint8_t> firstBytes(first.data(), count);
    if (looksLikePng(firstBytes)) return decodePng(firstBytes, file.get(), limits, error);
    if (looksLikePgm(firstBytes)) return decodePgm(firstBytes, file.get(), limits, error);
    error = count == 0 ? "the file is empty" : "neither a PNG nor a PGM picture";
    return std::nullopt;
}

bool namesPgm(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".pgm";
}

bool writePicture(OutputFile& output, const GreyPicture& picture, bool pgm, std::string& error) {
    return pgm ? writePgm(output, picture, error) : writePng(output, picture, error);
}

bool savePicture(const std::string& name, const GreyPicture& picture, std::string& error) {
    OutputError failure;
    std::optional<OutputFile> output = OutputFile::open(name, {}, failure);
    if (!output) {
        error = describeOutputError(name, failure);
        return false;
    }
    if (!writePicture(*output, picture, namesPgm(name), error)) {
        error = "cannot write " + name + ": " + error;
        return false;
    }
    if (!output->commit()) {
        error = describeOutputError(name, output->error());
        return false;
    }
    return true;
}

#include "apt/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "apt/atomic_output.h"
#include "apt/pgm_file.h"
#include "apt/png_file.h"

std::optional<GreyPicture> readPicture(const std::filesystem::path& name, std::string& error) {
    std::ifstream in(name, std::ios::binary);
    if (!in || std::filesystem::is_directory(name)) {
        error = std::strerror(errno != 0 ? errno : ENOENT);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (looksLikePng(bytes)) return decodePng(bytes, error);
    if (looksLikePgm(bytes)) return decodePgm(bytes, error);
    error = bytes.empty() ? "the file is empty" : "neither a PNG nor a PGM picture";
    return std::nullopt;
}

std::string writePicture(const std::filesystem::path& name, const GreyPicture& picture) {
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool pgm = extension == ".pgm";
    return writeFileAtomically(name, [&](std::FILE* file) {
        return pgm ? writePgm(file, picture) : writePng(file, picture);
    });
}

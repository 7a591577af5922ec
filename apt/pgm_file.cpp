#include "apt/pgm_file.h"

#include <cctype>

namespace {

struct PgmReader {
    const std::vector<uint8_t>& bytes;
    std::size_t at = 2;

    void skipSpaceAndComments() {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else if (std::isspace(bytes[at])) {
                ++at;
            } else {
                return;
            }
        }
    }

    std::optional<long> number() {
        skipSpaceAndComments();
        long value = 0;
        std::size_t start = at;
        while (at < bytes.size() && std::isdigit(bytes[at]) && value < 1000000) value = value * 10 + (bytes[at++] - '0');
        if (at == start) return std::nullopt;
        return value;
    }
};

} // namespace

bool looksLikePgm(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '2');
}

std::optional<GreyPicture> decodePgm(const std::vector<uint8_t>& bytes, std::string& error) {
    if (!looksLikePgm(bytes)) {
        error = "not a PGM picture";
        return std::nullopt;
    }
    bool plain = bytes[1] == '2';
    PgmReader reader{bytes};
    auto width = reader.number(), height = reader.number(), maxValue = reader.number();
    if (!width || !height || !maxValue || *width <= 0 || *height <= 0 || *maxValue <= 0 ||
        *maxValue > 65535 || *width > 100000 || *height > 1000000) {
        error = "the PGM header is damaged";
        return std::nullopt;
    }
    GreyPicture picture = makePicture(static_cast<int>(*width), static_cast<int>(*height));
    int sampleBytes = *maxValue > 255 ? 2 : 1;
    auto scaled = [&](long value) { return static_cast<uint8_t>((value * 255 + *maxValue / 2) / *maxValue); };
    if (plain) {
        for (auto& pixel : picture.pixels) {
            auto value = reader.number();
            if (!value || *value > *maxValue) {
                error = "the PGM picture is shorter than its header says";
                return std::nullopt;
            }
            pixel = scaled(*value);
        }
        return picture;
    }
    std::size_t start = reader.at + 1; // one white-space byte ends the header
    if (bytes.size() < start + picture.pixels.size() * static_cast<std::size_t>(sampleBytes)) {
        error = "the PGM picture is shorter than its header says";
        return std::nullopt;
    }
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        long value = sampleBytes == 1 ? bytes[start + i]
                                      : bytes[start + 2 * i] * 256L + bytes[start + 2 * i + 1];
        picture.pixels[i] = scaled(value > *maxValue ? *maxValue : value);
    }
    return picture;
}

bool writePgm(std::FILE* file, const GreyPicture& picture) {
    if (std::fprintf(file, "P5\n%d %d\n255\n", picture.width, picture.height) < 0) return false;
    return std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), file) == picture.pixels.size();
}

/*
 * Decides from a recording's name, and for a .wav also from its header, whether it goes to the
 * engine or through conversion. A default RecordingRoute means conversion, so each early return in
 * routeOfRecording sends the recording there.
 */
#include "audio/recording_route.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "apt/apt_format.h"
#include "formats/sample_formats.h"

namespace audio {

namespace {

bool isNineThousandSixHundredHertzWav(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t header[sample_formats::kWavHeaderLength];
    bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!whole || !sample_formats::isMonoEightBitWav(header)) return false;
    uint32_t rate = 0;
    // The rate is stored lowest byte first, so it is gathered from the last byte down: 80 25 00 00
    // gives 0x2580 = 9600, whatever the host's byte order.
    for (int i = 3; i >= 0; --i) rate = rate << 8 | header[24 + i];
    return rate == static_cast<uint32_t>(apt::kSampleRate);
}

} // namespace

std::optional<FileKind> kindByExtension(const std::string& path) {
    // A file named just ".wav" has no extension by std::filesystem's rules, and so no kind.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    if (extension == ".voc") return FileKind::Voc;
    if (extension == ".wav") return FileKind::Wav;
    if (extension == ".bin") return FileKind::Bin;
    return std::nullopt;
}

RecordingRoute routeOfRecording(const std::string& path) {
    if (path == "-") return {};
    std::optional<FileKind> kind = kindByExtension(path);
    if (!kind) return {};
    // Only a .wav is opened here.
    if (*kind == FileKind::Wav && !isNineThousandSixHundredHertzWav(path)) return {};
    return {false, kind};
}

} // namespace audio

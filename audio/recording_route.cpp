#include "audio/recording_route.h"

#include <cstdio>

#include "apt/apt_format.h"
#include "demod/console_port.h"
#include "formats/sample_formats.h"
#include "frontend/command_line.h"

namespace {

// tulma's name rule prints its refusal; here a refusal only means "not for the engine".
class SilentConsole final : public ConsolePort {
public:
    bool keyWaiting() override { return false; }
    int readKey() override { return kNoMoreKeys; }
    void print(std::string_view) override {}
};

bool isNineThousandSixHundredHertzWav(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t header[sample_formats::kWavHeaderLength];
    bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!whole || !sample_formats::isMonoEightBitWav(header)) return false;
    uint32_t rate = 0;
    for (int i = 3; i >= 0; --i) rate = rate << 8 | header[24 + i];
    return rate == static_cast<uint32_t>(apt::kSampleRate);
}

} // namespace

RecordingRoute routeOfRecording(const std::string& path) {
    if (path == "-") return {};
    DemodSettings settings;
    SilentConsole console;
    if (!acceptFileName(settings, path, console)) return {};
    if (settings.fileKind == FileKind::Wav && !isNineThousandSixHundredHertzWav(path)) return {};
    return {false, settings.fileKind};
}

// tulma-synth: makes an APT recording whose true picture is known.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apt/apt_format.h"
#include "apt/atomic_output.h"
#include "apt/long_options.h"
#include "apt/picture_file.h"
#include "apt/test_card.h"
#include "synth/block_loss.h"
#include "products/product_files.h"
#include "synth/channel_image.h"
#include "synth/instrument.h"
#include "synth/modulator.h"
#include "synth/recording_writer.h"
#include "synth/synth_command_line.h"
#include "synth/thermal_scene.h"
#include "synth/transmission.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tulma-synth: error: %s\n", message.c_str());
    return 1;
}

bool loadChannel(const std::string& name, GreyPicture& picture, std::string& error) {
    auto read = readPicture(name, error);
    if (!read) {
        error = "cannot read the picture " + name + ": " + error;
        return false;
    }
    picture = fitToChannel(*read);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    SynthSettings settings;
    if (auto status = startTool("tulma-synth", arguments, synthUsage(), settings, readSynthCommandLine)) return *status;
    std::string error;

    Instrument instrument =
        makeInstrument(products::figuresOf(settings.satellite), settings.sensors, settings.blackbodyKelvin);
    GreyPicture imageA, imageB;
    if (!settings.temperatureA.empty()) {
        if (!loadChannel(settings.temperatureA, imageA, error)) return fail(error);
        imageA = sceneWords(imageA, settings.coldestKelvin, settings.warmestKelvin, instrument.channels[0]);
    } else if (settings.imageA.empty()) {
        long lines = settings.lines > 0 ? settings.lines : kDefaultCardLines;
        imageA = makeTestCard(apt::kImageWords, static_cast<int>(lines));
    } else if (!loadChannel(settings.imageA, imageA, error)) {
        return fail(error);
    }
    if (!settings.temperatureB.empty()) {
        if (!loadChannel(settings.temperatureB, imageB, error)) return fail(error);
        imageB = sceneWords(imageB, settings.coldestKelvin, settings.warmestKelvin, instrument.channels[1]);
    } else if (!settings.imageB.empty()) {
        if (!loadChannel(settings.imageB, imageB, error)) return fail(error);
    } else if (settings.imageA.empty() && settings.temperatureA.empty()) {
        long lines = settings.lines > 0 ? settings.lines : kDefaultCardLines;
        imageB = makeTestCard(apt::kImageWords, static_cast<int>(lines), true);
    } else {
        imageB = imageA;
    }
    long lines = settings.lines > 0 ? settings.lines : imageA.height;

    GreyPicture truth =
        composeTransmission(imageA, imageB, lines, {instrument.channels[0].levels, instrument.channels[1].levels});
    ModulatorSettings modulation{settings.sampleRate, settings.clockPpm, settings.phaseDegrees,
                                 settings.zeroCentred, settings.snrDb.has_value(),
                                 settings.snrDb.value_or(0.0), settings.seed};
    Modulator modulator = makeModulator(truth, modulation);
    std::vector<uint8_t> samples =
        recordSamples(modulator, {settings.blockSamples, settings.lostEven, settings.lostOdd});
    std::vector<uint8_t> bytes =
        encodeRecording(samples, settings.format, settings.sampleRate, settings.blockSamples);

    error = writeFileAtomically(settings.output, [&](std::FILE* file) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
    if (!error.empty()) return fail("cannot write " + settings.output + ": " + error);
    error = writePicture(settings.truthName, truth);
    if (!error.empty()) {
        std::filesystem::remove(settings.output);
        return fail("cannot write the true picture " + settings.truthName + ": " + error);
    }
    if (settings.kelvinTruth) {
        error = products::writeTemperatureCsv(settings.truthKelvinName, truthInKelvin(truth, instrument));
        if (!error.empty()) {
            std::filesystem::remove(settings.output);
            std::filesystem::remove(settings.truthName);
            return fail("cannot write the truth in kelvin " + settings.truthKelvinName + ": " + error);
        }
    }
    std::printf("wrote %s: %zu samples at %.2f Hz, %ld lines (%.1f s)\n", settings.output.c_str(),
                samples.size(), settings.sampleRate, lines, static_cast<double>(lines) / apt::kLinesPerSecond);
    std::printf("true picture: %s (%d x %ld)\n", settings.truthName.c_str(), apt::kWordsPerLine, lines);
    if (settings.kelvinTruth) {
        std::printf("truth in kelvin: %s, black body %.2f K\n", settings.truthKelvinName.c_str(), instrument.blackbodyKelvin);
    }
    return 0;
}

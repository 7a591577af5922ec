// tulma-synth: makes an APT recording whose true picture is known.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apt/apt_format.h"
#include "apt/test_card.h"
#include "geo/geolocation_csv.h"
#include "geo/scan_words.h"
#include "outputs/output_file.h"
#include "pass/satellite_identity.h"
#include "picture_files/picture_file.h"
#include "products/product_files.h"
#include "startup/tool_start.h"
#include "synth/block_loss.h"
#include "synth/channel_image.h"
#include "synth/geo_scene.h"
#include "synth/instrument.h"
#include "synth/modulator.h"
#include "synth/recording_writer.h"
#include "synth/synth_command_line.h"
#include "synth/thermal_scene.h"
#include "synth/transmission.h"

using images::GreyPicture;

using startup::reportFailure;
using startup::runCompanionTool;
using startup::startTool;

using outputs::describeOutputError;
using outputs::FileIdentity;
using outputs::identityOfInput;
using outputs::OutputFile;

namespace synth {
namespace {

constexpr const char* kTool = "tulma-synth";

int fail(const std::string& message) { return reportFailure(kTool, message); }

// On failure `picture` is left as it was and `error` holds a message ready for the user; the name
// "-" stands for standard input.
[[nodiscard]] bool loadChannel(const std::string& name, GreyPicture& picture, std::string& error) {
    auto read = picture_files::readPicture(name, kChannelPictureLimits);
    if (!read) {
        error = "cannot read the picture " +
                (name == "-" ? std::string("on standard input") : name) + ": " +
                read.error().message;
        return false;
    }
    picture = fitToChannel(*read);
    return true;
}

std::string shownName(const std::string& name) { return name == "-" ? "standard output" : name; }

// Removes the truth in kelvin that an earlier run left beside the recording, unless it is one
// of this run's files. False when there was none (or it could not be removed: it is then told).
bool removeEarlierKelvinTruth(const std::string& name, std::span<const std::string> inputs,
                              std::span<OutputFile* const> outputs) {
    if (name.empty()) return false;
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link counts as a link whatever it points to.
    // Directories, devices and the like are left alone.
    if (lstat(name.c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
        return false;
    const std::optional<FileIdentity> earlier = identityOfInput(name);
    for (const std::string& input : inputs) {
        // The check of `earlier` matters: two missing identities would compare equal, and an input
        // that has none would then pass for the old file.
        if (earlier && identityOfInput(input) == earlier) return false;
    }
    // This runs after the outputs are in place, so their names already lead to this run's files.
    for (const OutputFile* output : outputs) {
        if (earlier && identityOfInput(output->name()) == earlier) return false;
    }
    // For a symbolic link this removes the link and not its target.
    if (unlink(name.c_str()) == 0) return true;
    // Only a warning: the new recording is already in place, so the run still counts as a success.
    std::fprintf(stderr, "%s: warning: %s, the truth in kelvin of an earlier run, stays: %s\n",
                 kTool, name.c_str(), std::strerror(errno));
    return false;
}

// Runs the tool in a fixed order: read the settings, open the outputs, make the two channel
// pictures, compose the transmission, modulate it, write and finish each file, put them in place
// together, then report. Whatever fails before the files are placed ends the run through `fail`,
// so the steps that touch earlier results come last.
int runSynth(std::span<const std::string_view> arguments) {
    SynthSettings settings;
    // A status here means the run ends at once; otherwise `settings` has been filled and the work
    // goes on.
    if (auto status = startTool({kTool, synthUsage()}, arguments, settings, readSynthCommandLine))
        return *status;
    std::string error;

    // The outputs are opened before anything is read or made, so that one that leads to an
    // input picture, or to another output, is refused first.
    std::vector<std::string> inputs;
    // Options that were not given are empty strings and must not be taken for input names.
    for (const std::string& image :
         {settings.imageA, settings.imageB, settings.temperatureA, settings.temperatureB}) {
        if (!image.empty()) inputs.push_back(image);
    }
    // An output asked for, opened into `slot`; the message when it cannot be.
    auto open = [&](const std::string& name,
                    std::optional<OutputFile>& slot) -> std::optional<std::string> {
        // `inputs` is captured by reference and passed at every opening, so the list has to be
        // complete before the first call.
        auto opened = OutputFile::open(name, inputs);
        if (!opened) return describeOutputError(name, opened.error());
        slot = std::move(*opened);
        return std::nullopt;
    };
    std::optional<OutputFile> recording;
    if (auto refused = open(settings.output, recording)) return fail(*refused);
    std::optional<OutputFile> truthFile;
    if (!settings.truthName.empty()) {
        if (auto refused = open(settings.truthName, truthFile)) return fail(*refused);
        // Compares the files and not the names, since two different names can lead to one file.
        if (truthFile->sameFileAs(*recording)) {
            return fail("the true picture " + settings.truthName + " and the recording " +
                        settings.output + " are one file: give --truth another name");
        }
    }

    std::optional<OutputFile> kelvinFile;
    if (settings.kelvinTruth) {
        if (auto refused = open(settings.truthKelvinName, kelvinFile)) return fail(*refused);
        // The true picture is optional, so `truthFile` is tested before it is dereferenced.
        if (kelvinFile->sameFileAs(*recording) ||
            (truthFile && kelvinFile->sameFileAs(*truthFile))) {
            return fail(
                "the truth in kelvin " + settings.truthKelvinName +
                " is the recording's or the true picture's file: give --truth-kelvin another name");
        }
    }

    std::optional<OutputFile> geoFile;
    if (!settings.truthGeoName.empty()) {
        if (auto refused = open(settings.truthGeoName, geoFile)) return fail(*refused);
        if (geoFile->sameFileAs(*recording) || (truthFile && geoFile->sameFileAs(*truthFile))) {
            return fail(
                "the truth of where the words lie " + settings.truthGeoName +
                " is the recording's or the true picture's file: give --truth-geo another name");
        }
    }

    // Made before the pictures because temperatures become words through its calibration. The same
    // instrument later turns the words back into kelvin, so both directions agree. Its black body
    // can differ slightly from the one asked for, as it is recomputed from the rounded PRT words.
    Instrument instrument = makeInstrument(products::figuresOf(settings.satellite),
                                           settings.sensors, settings.blackbodyKelvin);
    GreyPicture imageA, imageB;
    // Sets the length of test cards and of a pass scene; a picture read from a file keeps its own
    // height here.
    long cardLines = settings.lines > 0 ? settings.lines : kDefaultCardLines;
    std::optional<GeoScene> geoScene;
    long firstLineNumber = 0;
    // A pass takes precedence over pictures and test cards: it fills both channels, and the later
    // choice for channel B is skipped.
    if (!settings.elementFile.empty()) {
        GeoSceneRequest request;
        request.elementFile = settings.elementFile;
        int noaa = products::satelliteNumber(settings.satellite);
        request.catalogNumber = pass::satelliteOfNoaaNumber(noaa)->catalogNumber;
        // `startSeconds` must be set whenever an element file is given.
        request.firstLine = orbit::UtcTime{*settings.startSeconds};
        // With `attitudeNone` the request keeps its default attitude; a satellite without a row of
        // its own gets that of a default `AttitudeRow`.
        if (!settings.attitudeNone)
            request.attitude = geo::attitudeOf(noaa).value_or(geo::AttitudeRow{}).attitude;
        request.lines = cardLines;
        request.coldestKelvin = settings.coldestKelvin;
        request.warmestKelvin = settings.warmestKelvin;
        auto made = makeGeoScene(request);
        if (!made) return fail(made.error().message);
        geoScene = std::move(*made);
        // The numbering of the lines follows the time of the pass; for any other source it starts
        // at 0.
        firstLineNumber = transmissionLineAt(request.firstLine);
        for (int channel = 0; channel < 2; ++channel) {
            GreyPicture& image = channel == 0 ? imageA : imageB;
            // A thermal channel gets the scene's temperatures turned into words by its own
            // calibration, so two thermal channels can differ in their words for one scene. A
            // visible channel takes the visible picture unchanged.
            image = products::isThermal(settings.sensors[static_cast<std::size_t>(channel)])
                        ? sceneWords(geoScene->temperature, settings.coldestKelvin,
                                     settings.warmestKelvin,
                                     instrument.channels[static_cast<std::size_t>(channel)])
                        : geoScene->visible;
        }
    } else if (!settings.temperatureA.empty()) {
        if (!loadChannel(settings.temperatureA, imageA, error)) return fail(error);
        // Replaces the loaded picture by the channel's words. Only thermal sensors have a
        // calibration in `thermal`, so a temperature picture belongs on such a channel.
        imageA = sceneWords(imageA, settings.coldestKelvin, settings.warmestKelvin,
                            instrument.channels[0]);
    } else if (settings.imageA.empty()) {
        imageA = makeTestCard(apt::kImageWords, static_cast<int>(cardLines));
    } else if (!loadChannel(settings.imageA, imageA, error)) {
        return fail(error);
    }
    if (geoScene) {
        // Both channels show the pass's scene, made above.
    } else if (!settings.temperatureB.empty()) {
        if (!loadChannel(settings.temperatureB, imageB, error)) return fail(error);
        imageB = sceneWords(imageB, settings.coldestKelvin, settings.warmestKelvin,
                            instrument.channels[1]);
    } else if (!settings.imageB.empty()) {
        // What B shows when nothing was given for it depends on A: a picture in `imageA` is
        // repeated, while a test card or a temperature picture in A leaves B with a card of its
        // own.
        if (!loadChannel(settings.imageB, imageB, error)) return fail(error);
    } else if (settings.imageA.empty()) {
        imageB = makeTestCard(apt::kImageWords, static_cast<int>(cardLines), true);
    } else {
        imageB = imageA;
    }
    // Without a line count the height of channel A decides, not that of B.
    long lines = settings.lines > 0 ? settings.lines : imageA.height;

    // The modulator keeps a pointer to `truth`, so this picture must stay alive and unmoved until
    // the last sample is made. It is also what the true picture and the kelvin table are written
    // from.
    GreyPicture truth = composeTransmission(
        imageA, imageB, lines, {instrument.channels[0].levels, instrument.channels[1].levels},
        firstLineNumber);
    // The values are matched by position, so their order must follow the fields of
    // `ModulatorSettings`. Whether there is noise is passed apart from its level, because 0 dB is
    // a real signal-to-noise ratio.
    ModulatorSettings modulation{
        settings.sampleRate,  settings.clockPpm,          settings.phaseDegrees,
        settings.zeroCentred, settings.snrDb.has_value(), settings.snrDb.value_or(0.0),
        settings.seed};
    modulation.clockPpmDrift = settings.clockPpmDrift;
    // The modulator gives the count and the times of the I/Q pairs, so it must run at their rate
    // and not at the audio sample rate. The clock error still applies on top.
    if (settings.iq) modulation.sampleRate = settings.iq->rate;
    Modulator modulator = makeModulator(truth, modulation);
    long pairs = 0;
    if (settings.iq) {
        // I/Q pairs go to the output as they are made, whereas audio samples are collected in
        // memory and written further down. The modulator's own noise is not used here;
        // `writeIqRecording` adds noise to the carrier instead.
        auto written = writeIqRecording(*recording, modulator, *settings.iq);
        if (!written) return fail(describeOutputError(settings.output, written.error()));
        pairs = *written;
    }
    std::vector<uint8_t> samples;
    if (!settings.iq)
        samples =
            recordSamples(modulator, {settings.blockSamples, settings.lostEven, settings.lostOdd});
    std::vector<uint8_t> bytes;
    if (!settings.iq)
        bytes =
            encodeRecording(samples, settings.format, settings.sampleRate, settings.blockSamples);

    // Neither file is put in place unless both are complete.
    if ((!settings.iq && !recording->write(bytes)) || !recording->finish()) {
        return fail(describeOutputError(settings.output, recording->error()));
    }
    // Holds only files that were finished; each optional output joins the list after its own
    // `finish` succeeds.
    std::vector<OutputFile*> outputs{&*recording};
    if (truthFile) {
        auto written = picture_files::writePicture(*truthFile, truth,
                                                   picture_files::namesPgm(settings.truthName));
        // The failure may lie in the file or in the writing of the picture. The file's own error
        // is told if it has one, otherwise the one in `written`.
        if (!written || !truthFile->finish()) {
            return fail("cannot write the true picture " + shownName(settings.truthName) + ": " +
                        (truthFile->error() ? truthFile->error().reason : written.error().message));
        }
        outputs.push_back(&*truthFile);
    }
    if (kelvinFile) {
        // The temperatures are derived from the words sent and not from the scene asked for, so
        // they include the rounding to whole words.
        if (!products::writeTemperatureCsv(*kelvinFile, truthInKelvin(truth, instrument)) ||
            !kelvinFile->finish()) {
            return fail("cannot write the truth in kelvin " + shownName(settings.truthKelvinName) +
                        ": " + kelvinFile->error().reason);
        }
        outputs.push_back(&*kelvinFile);
    }
    if (geoFile) {
        std::ostringstream csv;
        // Needs the pass, so a name for this file must come together with an element file;
        // otherwise `geoScene` is empty.
        geo::writeGeolocationCsv(csv, geoScene->pass);
        const std::string text = csv.str();
        if (!geoFile->write(text.data(), text.size()) || !geoFile->finish()) {
            return fail(describeOutputError(settings.truthGeoName, geoFile->error()));
        }
        outputs.push_back(&*geoFile);
    }
    if (auto placed = outputs::commitTogether(outputs); !placed) {
        // The error carries the name of the output concerned, since any in the list may be the one
        // that failed.
        return fail(describeOutputError(placed.error().name, placed.error()));
    }
    // Done only after the new files are in place, so a run that fails earlier leaves the old truth
    // where it was.
    const bool earlierKelvinRemoved =
        removeEarlierKelvinTruth(settings.earlierKelvinTruth, inputs, outputs);
    if (settings.iq) {
        std::printf("wrote %s: %ld %s I/Q pairs at %.0f Hz, %ld lines (%.1f s)\n",
                    shownName(settings.output).c_str(), pairs,
                    iqSamplesWords(settings.iq->samples).c_str(), settings.iq->rate, lines,
                    static_cast<double>(lines) / apt::kLinesPerSecond);
    } else {
        std::printf("wrote %s: %zu samples at %.2f Hz, %ld lines (%.1f s)\n",
                    shownName(settings.output).c_str(), samples.size(), settings.sampleRate, lines,
                    static_cast<double>(lines) / apt::kLinesPerSecond);
    }
    if (truthFile) {
        std::printf("true picture: %s (%d x %ld)\n", shownName(settings.truthName).c_str(),
                    apt::kWordsPerLine, lines);
    } else {
        std::printf("true picture: not written (--truth FILE writes it)\n");
    }
    if (geoScene) {
        const geo::PassGeolocation& pass = geoScene->pass;
        // The middle word of the first and of the last line stand for the ends of the ground
        // track.
        geo::LatLon first = geo::latLonOfWord(pass, 0, geo::kMiddleWord);
        geo::LatLon last = geo::latLonOfWord(pass, pass.lines - 1, geo::kMiddleWord);
        std::printf("pass: %s, %s, first line at %.2f, %.2f, last at %.2f, %.2f%s\n",
                    products::satelliteName(settings.satellite).c_str(),
                    pass.northbound ? "northbound" : "southbound", first.latitude, first.longitude,
                    last.latitude, last.longitude,
                    geoScene->staleElements ? " (the elements are more than 14 days from the pass)"
                                            : "");
        if (geoFile)
            std::printf("truth of where the words lie: %s\n",
                        shownName(settings.truthGeoName).c_str());
    }
    if (kelvinFile) {
        std::printf("truth in kelvin: %s, black body %.2f K\n",
                    shownName(settings.truthKelvinName).c_str(), instrument.blackbodyKelvin);
    }
    if (earlierKelvinRemoved) {
        std::printf("truth in kelvin: none; %s, an earlier run's, is removed\n",
                    settings.earlierKelvinTruth.c_str());
    }
    return 0;
}

} // namespace
} // namespace synth

int main(int argc, char** argv) {
    // With an `argc` of 0, `argv + 1` would lie beyond the end of the range, so the range then
    // starts at `argv` and is empty.
    std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    return runCompanionTool(synth::kTool, [&] { return synth::runSynth(arguments); });
}

#include "decode/engine_settings.h"

#include <string_view>
#include <vector>

#include "demod/timing_adjuster.h"
#include "formats/sample_formats.h"
#include "png/tulma_run.h"

namespace {

// A name that gives tulma's command line the kind, and nothing else.
std::string_view nameOfKind(FileKind kind) {
    switch (kind) {
    case FileKind::Voc: return "recording.voc";
    case FileKind::Wav: return "recording.wav";
    case FileKind::Bin: break;
    }
    return "recording.bin";
}

std::string joined(std::span<const std::string> options) {
    std::string text;
    for (const std::string& option : options) text += (text.empty() ? "" : " ") + option;
    return text;
}

} // namespace

bool engineSettingsFor(FileKind kind, std::span<const std::string> options, DemodSettings& settings,
                       std::string& error) {
    std::vector<std::string_view> words{nameOfKind(kind)};
    words.insert(words.end(), options.begin(), options.end());
    settings = {};
    std::string reason;
    if (!readTulmaWords(words, settings, reason)) {
        // tulma refuses a repeat after every pixel without a word of why.
        const StuckFactor stuck = stuckFactor({settings.coarseTiming, settings.fineTiming});
        if (stuck != StuckFactor::None) {
            const std::string factor = stuck == StuckFactor::Coarse ? "/C+1" : "/F+1";
            error = "bad tulma options " + joined(options) + ": " + factor +
                    " repeats one pixel for ever (a repeat after every pixel never moves on to the "
                    "next "
                    "sample pair), so tulma refuses it; give +2 or more, a negative factor, or +0";
            return false;
        }
        error = "bad tulma options " + joined(options) + ": " + reason +
                " (/E, /O, /C and /F take a sign, /S none; /E and /O lie within -256..256)";
        return false;
    }
    if (auto impossible = whyNoRunCanHave(settings, sample_formats::kVocBlockSamples)) {
        error = "bad tulma options " + joined(options) + ": " + *impossible;
        return false;
    }
    return true;
}

bool checkTulmaOptions(std::span<const std::string> options, std::string& error) {
    for (FileKind kind : {FileKind::Voc, FileKind::Wav, FileKind::Bin}) {
        DemodSettings settings;
        if (!engineSettingsFor(kind, options, settings, error)) return false;
    }
    return true;
}

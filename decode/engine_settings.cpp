/*
 * Builds the settings for an engine run from tulma's own options, or says why they cannot be used.
 * Start values for the kind of file come first, the options are read over them, and the outcome is
 * then checked for whether it makes a stream at all. Each refusal carries its kind and a message
 * that opens with the options as given.
 */
#include "decode/engine_settings.h"

#include <string_view>
#include <vector>

#include "demod/timing_adjuster.h"
#include "engine_runs/tulma_run.h"
#include "formats/sample_formats.h"
#include "frontend/command_line.h"

namespace decode {

namespace {

std::string joined(std::span<const std::string> options) {
    std::string text;
    for (const std::string& option : options) text += (text.empty() ? "" : " ") + option;
    return text;
}

} // namespace

tulma::Result<DemodSettings, TulmaOptionsError>
engineSettingsFor(FileKind kind, std::span<const std::string> options, StartValues start) {
    using Kind = TulmaOptionsError::Kind;
    DemodSettings settings = engine_runs::startRunOf(kind);
    if (start == StartValues::OfConversion) {
        // Set before the options are read, so that the options still have the last word.
        settings.coarseTiming = 0;
        settings.evenAdjust = settings.oddAdjust = 1;
    }
    const std::vector<std::string_view> words(options.begin(), options.end());
    const std::string bad = "bad tulma options " + joined(options) + ": ";
    if (auto read = readOptions(settings, words); !read) {
        // A repeat after every pixel is told as such, whichever option tulma names.
        const StuckFactor stuck = stuckFactor({settings.coarseTiming, settings.fineTiming});
        if (stuck != StuckFactor::None) {
            const std::string factor = stuck == StuckFactor::Coarse ? "/C+1" : "/F+1";
            return tulma::fail(TulmaOptionsError{
                Kind::StuckFactor,
                bad + factor +
                    " repeats one pixel for ever (a repeat after every pixel never moves on to "
                    "the next sample pair), so tulma refuses it; give +2 or more, a negative "
                    "factor, or +0"});
        }
        return tulma::fail(
            TulmaOptionsError{Kind::Refused, bad + "tulma says \"" + read.error().message +
                                                 "\" (/E, /O, /C and /F take a sign, /S none; "
                                                 "/E and /O lie within -256..256)"});
    }
    // Options that are each accepted can still make no stream together, so the finished settings
    // are checked as a whole.
    if (auto makes = engine_runs::checkRunMakesStream(settings, sample_formats::kVocBlockSamples);
        !makes) {
        return tulma::fail(TulmaOptionsError{Kind::NoStream, bad + makes.error().message});
    }
    return settings;
}

tulma::Result<void, TulmaOptionsError> checkTulmaOptions(std::span<const std::string> options) {
    // The start values depend on the kind, so the options must pass for all three; the first
    // refusal is the one reported.
    for (FileKind kind : {FileKind::Voc, FileKind::Wav, FileKind::Bin}) {
        if (auto settings = engineSettingsFor(kind, options); !settings)
            return tulma::fail(settings.error());
    }
    return {};
}

} // namespace decode

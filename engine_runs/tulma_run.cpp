#include "engine_runs/tulma_run.h"

#include <string_view>
#include <vector>

#include "demod/block_conditioning.h"
#include "demod/block_loop.h"
#include "engine_runs/shell_words.h"
#include "formats/sample_formats.h"
#include "formats/signed_figure.h"
#include "frontend/command_line.h"

namespace engine_runs {

tulma::Result<DemodSettings, RunError> readTulmaRun(const std::string& arguments) {
    auto words = splitShellWords(arguments);
    if (!words) return tulma::fail(RunError{RunError::Kind::Unsplittable, words.error().message});
    std::vector<std::string_view> views(words->begin(), words->end());
    DemodSettings settings;
    auto read = readArguments(settings, views);
    if (read) return settings;
    if (read.error().kind == CommandLineError::Kind::NoRecording) {
        return tulma::fail(RunError{RunError::Kind::NoRecording,
                                    "it names no recording (tulma's first name is the recording)"});
    }
    return tulma::fail(
        RunError{RunError::Kind::Refused, "tulma says \"" + read.error().message + "\""});
}

DemodSettings startRunOf(FileKind kind) {
    DemodSettings settings;
    takeFileKind(settings, kind);
    return settings;
}

tulma::Result<void, RunError> checkRunMakesStream(const DemodSettings& settings,
                                                  long vocBlockSamples) {
    auto noStream = [](std::string message) {
        return tulma::fail(RunError{RunError::Kind::NoStream, std::move(message)});
    };
    for (auto [letter, value] :
         {std::pair<char, long>{'C', settings.coarseTiming}, {'F', settings.fineTiming}}) {
        if (value == -1)
            return noStream(factorText(letter, value) +
                            " drops every sample pair: such a run writes no pixel");
    }
    if (settings.fileKind != FileKind::Voc) return {}; // a fixed block takes any adjustment
    const auto samples = static_cast<int32_t>(vocBlockSamples);
    const struct {
        char letter;
        int16_t adjustment;
        const char* block;
    } adjustments[] = {{'E', settings.evenAdjust, "first"}, {'O', settings.oddAdjust, "second"}};
    for (const auto& a : adjustments) {
        if (blockTakesAdjustment(samples, a.adjustment)) continue;
        return noStream(factorText(a.letter, a.adjustment) +
                        " does not fit a .VOC sound block of " + std::to_string(samples) +
                        " samples: tulma stops at the " + a.block + " block (\"" +
                        loopEndMessage({LoopEnd::BlockTooSmall}) + "\")");
    }
    if (samples + settings.evenAdjust == 1 && samples + settings.oddAdjust == 1) {
        return noStream("with " + factorText('E', settings.evenAdjust) + " and " +
                        factorText('O', settings.oddAdjust) + " every block of " +
                        std::to_string(samples) + " samples keeps one: such a run writes no pixel");
    }
    return {};
}

} // namespace engine_runs

#pragma once

#include <string>

#include "formats/file_kind.h"
#include "frontend/demod_settings.h"
#include "result/result.h"

namespace engine_runs {

// Why a run of tulma told in words is none that makes a stream.
struct RunError {
    enum class Kind {
        Unsplittable, // the words cannot be split as a shell splits them
        NoRecording,  // they name no recording
        Refused,      // tulma's command line refuses them
        NoStream, // tulma takes them, but such a run writes no stream whose lines can be measured
    };
    Kind kind = Kind::Refused;
    std::string message; // "a single quote is not closed", "tulma says \"...\"", ...
};

// How tulma ran to make the stream, told as tulma's own arguments ("pass.voc /C-601"), split
// as a shell splits them ("'my pass.wav' /C+0"): read by tulma's own command line, so that the
// start values of each kind of recording and every option mean exactly what they mean to
// tulma.
tulma::Result<DemodSettings, RunError> readTulmaRun(const std::string& arguments);

// tulma's settings for a run over a recording of `kind` with no options: the start values
// that a recording's name of that kind gives.
DemodSettings startRunOf(FileKind kind);

// Whether a run of tulma with these settings writes a stream whose lines can be measured: one
// that writes no pixel, or stops at its first blocks, is refused as NoStream.
// `vocBlockSamples` is the length of the sound blocks of a .VOC recording.
tulma::Result<void, RunError> checkRunMakesStream(const DemodSettings& settings,
                                                  long vocBlockSamples);

} // namespace engine_runs

#pragma once

#include <span>
#include <string>

#include "frontend/demod_settings.h"
#include "result/result.h"

namespace decode {

// Why tulma's options cannot run the engine.
struct TulmaOptionsError {
    enum class Kind {
        Refused,     // tulma's command line refuses them
        StuckFactor, // /C+1 or /F+1, which tulma refuses without a word of why
        NoStream,    // such a run writes no pixel, or stops at its first blocks
    };
    Kind kind = Kind::Refused;
    std::string message; // "bad tulma options /S+3: tulma says ..."
};

// Where the engine's run starts before the options: at tulma's start values for the recording's
// kind, or, over tulma-decode's own conversion, at those that keep the conversion's exact 9600
// samples a second: /C+0 (no sample pair dropped) and /E+1 /O+1 (every 32768-sample block
// gives 32768 pixels, the sample that tulma leaves out of each block made up by a repeat), so
// that the stream's pixels stand evenly in time and a straight line of them is the line.
enum class StartValues { OfKind, OfConversion };

// tulma's settings for a recording of `kind`: the start values, then `options`, exactly as
// tulma's own command line sets them (so /C+0 and /S300 mean what they mean to tulma, and what
// it refuses is refused).
tulma::Result<DemodSettings, TulmaOptionsError>
engineSettingsFor(FileKind kind, std::span<const std::string> options,
                  StartValues start = StartValues::OfKind);

// Whether tulma takes the options for a recording of every kind.
tulma::Result<void, TulmaOptionsError> checkTulmaOptions(std::span<const std::string> options);

} // namespace decode

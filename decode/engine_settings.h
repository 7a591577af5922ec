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

// tulma's settings for a recording of `kind`: the start values of that kind, then `options`,
// exactly as tulma's own command line sets them (so /C+0 and /S300 mean what they mean to
// tulma, and what it refuses is refused).
tulma::Result<DemodSettings, TulmaOptionsError>
engineSettingsFor(FileKind kind, std::span<const std::string> options);

// Whether tulma takes the options for a recording of every kind.
tulma::Result<void, TulmaOptionsError> checkTulmaOptions(std::span<const std::string> options);

} // namespace decode

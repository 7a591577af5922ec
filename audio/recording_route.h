#pragma once

#include <optional>
#include <string>

#include "frontend/demod_settings.h"

// Which way a recording reaches tulma's engine. Every .VOC and .BIN (by tulma's own name rule:
// the first of ".WAV", ".BIN" and ".VOC" anywhere in the upper-cased name) and a .WAV whose
// header is mono unsigned 8-bit at 9600 Hz go to the engine as they are, read exactly as tulma
// reads them. Everything else, standard input among it, goes through AudioConversion.
struct RecordingRoute {
    bool throughConversion = true;
    std::optional<FileKind> engineKind; // the kind tulma gives it, when it goes to the engine
};

// Opens a .WAV by name to read its header; a header that cannot be read sends it to the
// conversion, which then names the cause.
RecordingRoute routeOfRecording(const std::string& path);

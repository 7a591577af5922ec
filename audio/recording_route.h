#pragma once

#include <optional>
#include <string>

#include "formats/file_kind.h"

namespace audio {

// Which way a recording reaches tulma's engine, told by its last extension alone, in any case:
// every .voc and .bin, and a .wav whose header is mono unsigned 8-bit at 9600 Hz, go to the
// engine as they are, read exactly as tulma reads them, as the kind their extension names.
// Everything else, standard input among it, goes through AudioConversion: "old.voc.mp3" is an
// MP3, and so is "rec.bin/pass.mp3".
struct RecordingRoute {
    bool throughConversion = true;
    std::optional<FileKind> engineKind; // the kind tulma gives it, when it goes to the engine
};

// The kind that the last extension of `path` names (.voc, .wav or .bin, in any case), if any.
std::optional<FileKind> kindByExtension(const std::string& path);

// Opens a .wav by name to read its header; a header that cannot be read sends it to the
// conversion, which then names the cause.
RecordingRoute routeOfRecording(const std::string& path);

} // namespace audio

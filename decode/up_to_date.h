#pragma once

#include <ctime>
#include <optional>

#include "decode/recording_decode.h"

namespace decode {

// --skip-existing: whether a recording's outputs (picture, stream, table, world file) all exist and
// were all changed after the recording and after `toolTime`, told by stat alone. Never for standard
// input or output.
bool isUpToDate(const RecordingJob& job, const timespec& toolTime);

// When the running program's file was last changed; nothing where it cannot be told (then no
// recording is up to date).
std::optional<timespec> toolChangeTime();

} // namespace decode

#pragma once

#include <string>
#include <vector>

#include "decode/decode_settings.h"
#include "decode/recording_decode.h"

// Where each recording's picture goes: -o; or into --output-dir; or beside the recording,
// under its name with .png for its last extension (pass.flac gives pass.png). With --raw its
// stream goes beside the picture, with .img for .png. False with the reason when the output
// folder cannot be written, or two recordings would give one picture.
[[nodiscard]] bool planJobs(const DecodeSettings& settings, std::vector<RecordingJob>& jobs, std::string& error);

#pragma once

#include <string>
#include <vector>

#include "decode/decode_settings.h"
#include "decode/recording_decode.h"
#include "result/result.h"

// Why a batch cannot begin.
struct PlanError {
    enum class Kind {
        OutputFolder,      // --output-dir cannot be written, or a folder under it made
        Archive,           // a folder given as a recording cannot be read, or holds none
        GivenTwice,        // one recording named twice (under one name or two)
        ReplacesRecording, // an output would replace one of the batch's recordings
        SharedOutput,      // two outputs would be one file
        TooManyForOne,     // -o or --temperature-csv with a folder of several recordings
    };
    Kind kind;
    std::string message;
};

// Where each recording's picture goes: -o; or into --output-dir; or beside the recording,
// under its name with .png for its last extension (pass.flac gives pass.png). A folder given as
// a recording stands for every recording in it (in its subfolders too with --recursive), in
// the order of their names; under --output-dir their pictures keep the paths they have under
// it, in folders made for them. With --raw the stream goes beside the picture, with .img for
// .png.
//
// Before anything is decoded, every output of the batch (picture, stream, table) is held
// against every recording and every other output by the file it leads to, links followed: a
// name of an existing file by its identity, a new one by its folder's identity and its name
// there. A recording whose own picture would replace it is looked at first, so that a file
// that is no recording (pic.png) is said to be one.
[[nodiscard]] tulma::Result<std::vector<RecordingJob>, PlanError>
planJobs(const DecodeSettings& settings);

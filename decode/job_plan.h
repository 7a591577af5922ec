#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decode/decode_settings.h"
#include "decode/recording_decode.h"
#include "result/result.h"

namespace decode {

// Why a batch cannot begin.
struct PlanError {
    enum class Kind {
        OutputFolder,      // --output-dir cannot be written, or a folder under it made
        Archive,           // a folder given as a recording cannot be read, or holds none
        GivenTwice,        // one recording named twice (under one name or two)
        ReplacesRecording, // an output would replace one of the batch's recordings
        SharedOutput,      // two outputs would be one file
        TooManyForOne,     // -o or --temperature-csv with a folder of several recordings
        NotRecording,      // a file whose own picture would replace it is no recording
        EmptyName,         // an empty entry of --files-from's list
        Unlisted,          // an entry of the list that cannot stand for a recording (a folder, -)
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
// Before anything is decoded, every output of the batch (picture, stream, table, control points) is
// held against every recording and every other output by the file it leads to, links followed: a
// name of an existing file by its identity, a new one by its folder's identity and its name
// there. A recording whose own picture would replace it is looked at first, so that a file
// that is no recording (pic.png) is said to be one.
//
// The ledger keeps every recording and output of the batch so far, for the recordings of
// --files-from that follow (planListed).
class BatchLedger {
public:
    // A recording, unless it is one of the batch already, or an output of it.
    [[nodiscard]] std::optional<PlanError> addRecording(const std::string& recording);
    // --report-json's file, before any recording, so that neither a recording nor an output
    // of the batch is taken for it.
    void addReport(const std::string& report);
    // --compose's map and its companions (world file, pass index, pass table), likewise.
    void addComposite(const std::string& composite);
    // The outputs of a job, unless one leads to a recording or an output of the batch so far.
    [[nodiscard]] std::optional<PlanError> addOutputs(const RecordingJob& job,
                                                      const DecodeSettings& settings);

private:
    std::optional<PlanError> checkOutputs(const RecordingJob& job, const DecodeSettings& settings,
                                          std::vector<std::string>& added);
    struct TakenOutput {
        std::string recording, name;
        const char* owner;  // "the picture's"
        const char* option; // for an output of the whole batch: the option that names it
    };
    std::map<std::string, std::string> recordingAt_; // file key -> recording
    std::map<std::string, TakenOutput> outputAt_;    // file key -> output
};

[[nodiscard]] tulma::Result<std::vector<RecordingJob>, PlanError>
planJobs(const DecodeSettings& settings, BatchLedger& ledger);
[[nodiscard]] inline tulma::Result<std::vector<RecordingJob>, PlanError>
planJobs(const DecodeSettings& settings) {
    BatchLedger ledger;
    return planJobs(settings, ledger);
}

// One recording of --files-from's list, read as the list comes: its picture beside it (or
// under --output-dir by its file name), held against every recording and output of the batch
// so far. A later recording cannot be known yet, so an existing file that an output would
// replace must be one of tulma-decode's own kinds: a PNG where the picture goes, no recording
// where the stream goes. A recording later in the list that is an earlier one's output is
// refused as such.
[[nodiscard]] tulma::Result<RecordingJob, PlanError>
planListed(const std::string& recording, const DecodeSettings& settings, BatchLedger& ledger);

} // namespace decode

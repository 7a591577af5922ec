#pragma once

#include <memory>

#include "maps/map_composite.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "decode/decode_settings.h"
#include "decode/recording_record.h"

namespace decode {

// One recording and where what it gives goes.
struct RecordingJob {
    std::string recording;    // as given; "-" is standard input
    std::string picture;      // "-" is standard output
    std::string stream;       // the demodulated stream, when --raw asks for it
    std::string temperatures; // the temperature table, when --temperature-csv asks for it
    std::string world;        // the world file beside a projected PNG (--project)
};

// How far a decode has come, watched from another thread.
struct JobProgress {
    std::atomic<int64_t> bytesRead{0};     // by the engine
    std::atomic<int64_t> bytesExpected{0}; // about, in all; 0 until known
    // The step it is at, for a message when memory or threads run out: "demodulating it".
    std::atomic<const char*> step{"opening it"};
};

struct DecodeOutcome {
    bool succeeded = false;
    std::string report;  // on success: the recording's block of lines, the first naming it
    std::string summary; // on success: "2080 x 1795, sync on 100.0 % of the lines"
    std::string error; // on failure: one line, that names the recording, the cause and the way out
    std::shared_ptr<const maps::PassLayer> layer; // --compose: the pass on the composite's map
    RecordingRecord record;                       // the same, as data for the reports
};

// Decodes one recording from its file to its picture: the conversion or the file as it is,
// tulma's engine, the line finder, the picture, the PNG put in place only when complete. No
// output may lead to any of `inputs`. Every decode has an engine state of its own, so that
// several may run at once.
DecodeOutcome decodeRecording(const RecordingJob& job, const DecodeSettings& settings,
                              std::span<const std::string> inputs, JobProgress& progress);

// The names the messages give a recording and an output: "standard input" and "standard
// output" for "-".
std::string recordingName(const std::string& recording);
std::string outputName(const std::string& output);

} // namespace decode

#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/ellipsoid.h"
#include "orbit/utc_time.h"
#include "products/picture_products.h"

namespace decode {

// What became of one recording of a batch, as data: the text report and the JSON report are
// both printed from it.

// Why a recording gave no picture, as a fixed word of the JSON report.
enum class FailureKind {
    None,
    NotAudio,          // "not-audio": the file is there but no recording
    Unreadable,        // "unreadable": missing, a folder, not to be read
    TooShort,          // "too-short": shorter than its header, or than two lines
    NoSignal,          // "no-signal": no APT lines in it
    Unwritable,        // "unwritable": an output cannot be written or put in place
    ReplacesRecording, // "replaces-recording": an output would replace a recording
    GivenTwice,        // "given-twice"
    SharedOutput,      // "shared-output": two recordings would give one file
    EmptyName,         // "empty-name": an empty entry of a list
    BadOption,         // "bad-option": tulma's options do not suit the recording
    NoProduct,         // "no-product": the product asked for cannot be made of the picture
    NoLocation,        // "no-location": where the pass lies cannot be told
    NoMemory,          // "no-memory": memory or threads ran out
    Failed,            // "failed": anything else
};

const char* failureWord(FailureKind kind);

struct RecordingRecord {
    enum class Status { Decoded, Failed, UpToDate };
    std::string recording; // as given; "-" is standard input
    long listEntry = 0;    // its place in --files-from's list, from 1; 0 when given otherwise
    Status status = Status::Failed;
    FailureKind failure = FailureKind::None;
    std::string message; // on failure: the one line that the text report prints

    // What it is.
    std::string format; // "FLAC (...), Signed 16 bit PCM"
    int channels = 0;
    std::string channelUse;           // " mixed to mono", ", the left channel alone"
    double takenRate = 0;             // samples a second, as read
    std::optional<double> statedRate; // what it says it was made at, and who says so
    std::string statedBy;
    double seconds = 0;

    // Its lines.
    long lines = 0;
    long synced = 0;           // lines with their sync found
    double linePeriod = 0;     // pixels of the engine's stream a line
    double impliedRate = 0;    // the rate the lines say it was made at
    int width = 0, height = 0; // of the picture written
    // The timing factors that would bring the lines to 4160 pixels, and the period they give.
    long suggestedCoarse = 0, suggestedFine = 0;
    double suggestedPeriod = 0;

    // What was written, in the text report's order: ("picture", "pass.png"), ("world", ...),
    // ("temperatures", ...), ("stream", ...).
    std::vector<std::pair<std::string, std::string>> files;
    long streamPixels = 0; // written to the stream, where there is one
    // The products' lines (channels, sensors, telemetry, black body, contrast), tulma-png's
    // line report (the suggested factors among them) and where the pass lies, as the text
    // report words them.
    std::vector<std::string> lineNotes;
    std::vector<std::string> productNotes;
    std::vector<std::string> geographyNotes;
    std::optional<int> satellite; // 15, 18, 19, where the pass was located
    // The channels' sensors, the black body and the contrast, as figures.
    products::ProductFacts productFacts;
    // Where the pass was located: what told the satellite and the start, and where the
    // picture's corners lie (the first line's first and last image words, then the last line's).
    struct Pass {
        std::string satelliteFrom, satelliteEvidence;
        orbit::UtcTime start, firstLine;
        std::string startSource, startDetail;
        bool startGuessed = false;
        bool northbound = false;
        std::array<geo::LatLon, 4> corners{};
    };
    std::optional<Pass> pass;

    double elapsedSeconds = 0; // the decode's own time

    double syncShare() const {
        return lines > 0 ? static_cast<double>(synced) / static_cast<double>(lines) : 0.0;
    }
};

} // namespace decode

/*
 * Works out which files each recording is to be decoded into, and refuses names that would
 * overwrite a recording or give two outputs one place. planJobs takes all the recordings of a
 * command line at once, folders opened out; planListed takes one name at a time from a list. Both
 * enter names into a BatchLedger, whose maps of recordings and outputs are keyed by fileKey, so
 * that two spellings of one file meet. A recording has to be entered before the outputs that are
 * tested against it, and the batch's report and composite before the recordings.
 */
#include "decode/job_plan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "decode/composite_output.h"
#include "decode/recording_input.h"
#include "maps/map_files.h"
#include "outputs/file_identity.h"

namespace decode {

using outputs::FileIdentity;
using outputs::identityOfInput;
using outputs::identityOfOutput;

namespace {

namespace fs = std::filesystem;

PlanError planError(PlanError::Kind kind, std::string message) {
    return {kind, std::move(message)};
}

// Nothing when files can be made in the folder, otherwise the reason in the system's words.
std::optional<PlanError> folderProblem(const std::string& folder) {
    struct stat status {};
    int reason = 0;
    if (stat(folder.c_str(), &status) != 0) {
        reason = errno;
    } else if (!S_ISDIR(status.st_mode)) {
        // stat has succeeded here and left no error of its own, so the reason is set by hand.
        reason = ENOTDIR;
    } else if (access(folder.c_str(), W_OK | X_OK) != 0) {
        // Making a file in a folder takes both the right to write to it and the right to search
        // it, hence the two flags.
        reason = errno;
    }
    if (reason == 0) return std::nullopt;
    return planError(PlanError::Kind::OutputFolder,
                     "cannot write into the output folder " + folder + ": " +
                         std::strerror(reason) +
                         (reason == ENOENT ? " (make it first, or name another)" : ""));
}

// Only the last extension is changed: "a.b.wav" gives "a.b.png", and a name without one, "pass",
// gives "pass.png".
std::string withExtension(const fs::path& name, const char* extension) {
    fs::path changed = name;
    return changed.replace_extension(extension).string();
}

// The last extensions of the files that a folder given as a recording is taken to hold.
// The last six are a radio's baseband recordings (SDRangel's, GQRX's, SatDump's).
constexpr std::array<std::string_view, 21> kRecordingExtensions = {
    ".wav", ".flac", ".ogg", ".oga", ".opus",  ".mp3", ".aif", ".aiff", ".aifc", ".au",   ".snd",
    ".caf", ".w64",  ".voc", ".bin", ".sdriq", ".raw", ".cu8", ".cs8",  ".cs16", ".cf32",
};

// Goes by the name alone, in any case of letters, so "PASS.WAV" counts. The lambda takes an
// unsigned char because tolower is undefined for negative values, which a plain char can hold in a
// non-ASCII name.
bool looksLikeRecording(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kRecordingExtensions.begin(), kRecordingExtensions.end(), extension) !=
           kRecordingExtensions.end();
}

// Links are followed, so a link to a folder is a folder. "-" is always the standard stream, even
// where a folder has that name, and a name that leads nowhere is no folder but goes on as a
// recording's.
bool isFolder(const std::string& name) {
    struct stat status {};
    return name != "-" && stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether a file begins as a PNG does.
bool isPicture(const std::string& name) {
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A file that cannot be opened or is shorter than the signature fails the read, and so is no
    // picture.
    std::ifstream file(name, std::ios::binary);
    unsigned char head[sizeof kSignature] = {};
    return file.read(reinterpret_cast<char*>(head), sizeof head) &&
           std::equal(std::begin(head), std::end(head), std::begin(kSignature));
}

// A recording, and where it stands under the folder it was found in (its file name alone for
// one named on the command line).
struct Found {
    std::string recording;
    // Keeps the subfolders for --output-dir: "passes/north/a.wav" found under "passes" stands at
    // "north/a.wav".
    fs::path relative;
};

// The recordings in `folder`, hidden files left out (a temporary of an output among them), in
// the order of their names.
tulma::Result<std::vector<Found>, PlanError> recordingsIn(const std::string& folder,
                                                          bool recursive) {
    std::vector<Found> found;
    bool subfolders = false;
    std::error_code failure;
    // Keeps a regular file with a recording's extension. A folder is only noted, for the hint in
    // the message below; going into it is the walk's work. An entry whose kind cannot be told is
    // passed over and does not end the search.
    auto take = [&](const fs::directory_entry& entry) {
        const fs::path& path = entry.path();
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            subfolders = true;
            return;
        }
        if (entry.is_regular_file(ignored) && looksLikeRecording(path)) {
            found.push_back({path.string(), path.lexically_relative(folder)});
        }
    };
    auto hidden = [](const fs::path& path) { return path.filename().string().starts_with("."); };
    if (recursive) {
        // A subfolder that may not be read is passed over instead of ending the walk. Links to
        // folders are not gone into, which is the iterator's way unless it is told otherwise.
        fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                              failure);
        // With an error code the iterator does not throw, so `failure` is tested before each step
        // and once more after the loop.
        for (; !failure && walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
            if (hidden(walk->path())) {
                std::error_code ignored;
                // Has to be called before the increment that `continue` leads to; otherwise the
                // walk would go down into the hidden folder and take the recordings there.
                if (walk->is_directory(ignored)) walk.disable_recursion_pending();
                continue;
            }
            take(*walk);
        }
    } else {
        fs::directory_iterator walk(folder, failure);
        for (; !failure && walk != fs::directory_iterator(); walk.increment(failure)) {
            if (!hidden(walk->path())) take(*walk);
        }
    }
    // A walk broken off halfway gives an error and not the part of the list found so far.
    if (failure) {
        return tulma::fail(planError(PlanError::Kind::Archive, "cannot read the folder " + folder +
                                                                   ": " + failure.message()));
    }
    // An empty result is refused, so a caller that gets a list has at least one recording in it.
    if (found.empty()) {
        return tulma::fail(planError(
            PlanError::Kind::Archive,
            "the folder " + folder +
                " holds no recording (.wav, .flac, .ogg, .mp3, .voc, .bin, ...)" +
                (subfolders && !recursive ? ": give --recursive for those in its subfolders"
                                          : "")));
    }
    // A directory is read in no set order. Sorting makes the jobs, and which of two clashing
    // recordings is named first, the same at every run. The comparison goes by character codes, so
    // "B.wav" comes before "a.wav".
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.recording < b.recording; });
    return found;
}

// What a name leads to, as a key that two names of one file share: its file's identity (for a
// new one, its folder's and its name there), or, where there is none yet to be had (a missing
// folder, a device), its absolute, normal form.
std::string fileKey(const std::string& name, bool isRecording) {
    // Everything but standard input goes through identityOfOutput, recordings as well, so that a
    // recording and an output at one path get the same key.
    std::optional<FileIdentity> identity =
        isRecording && name == "-" ? identityOfInput(name) : identityOfOutput(name);
    if (identity) {
        // The words "file", "stream" and "name" at the front keep the three forms of key apart, so
        // that a key of one form never equals one of another.
        return "file " + std::to_string(identity->device) + ":" + std::to_string(identity->inode) +
               "/" + identity->leaf;
    }
    if (name == "-") return "stream " + std::string(isRecording ? "in" : "out");
    std::error_code ignored;
    // Worked on the text only: "x/../a.wav" and "a.wav" become one name, but links are not
    // followed.
    return "name " + fs::absolute(name, ignored).lexically_normal().string();
}

// An output of a job, for the messages.
struct Output {
    // Points into the job or the settings, which must outlive the Output.
    const std::string* name;
    const char* owner; // whose name it is: "the picture's", "the table's"
    const char* hint;  // how the name came about, when it was not given whole
};

// The job of one recording: -o; or into --output-dir at `relative`; or beside the recording,
// under its name with .png for its last extension. With --raw the stream goes beside the
// picture, with .img for .png.
RecordingJob jobFor(const std::string& recording, const fs::path& relative,
                    const DecodeSettings& settings) {
    RecordingJob job;
    job.recording = recording;
    // The first case that holds decides: the composite, then -o, then the output folder, then the
    // recording's own place. With a composite the picture's name stays empty, and an empty name is
    // passed over by the checks.
    if (!settings.compose.empty()) {
        // Every pass goes onto the composite: none has a picture of its own.
    } else if (!settings.output.empty()) {
        job.picture = settings.output;
    } else if (!settings.outputFolder.empty()) {
        // The subfolders are kept, so that north/a.wav and south/a.wav, put into "out", give
        // out/north/a.png and out/south/a.png and do not clash.
        job.picture = withExtension(fs::path(settings.outputFolder) / relative, ".png");
    } else {
        job.picture = withExtension(recording, ".png");
    }
    if (settings.raw) job.stream = withExtension(job.picture, ".img");
    // A world file lies beside a picture that has a name, so there is none without a picture or
    // for standard output. A GeoTIFF carries its place on the map within itself.
    if (settings.map && !job.picture.empty() && job.picture != "-" &&
        !maps::isGeoTiffName(job.picture))
        job.world = withExtension(job.picture, ".pgw");
    job.temperatures = settings.temperatureCsv;
    return job;
}

// Whether an existing file at an output's name is one that tulma-decode did not write: a
// picture's place must hold a PNG; a stream's or a table's no recording (a recording's name,
// links followed, or the first bytes of a sound format). What it is, for the message, or nothing
// where it may be replaced.
std::optional<std::string> foreignFile(const std::string& output, bool picture) {
    // Tests run from the cheapest: whether there is a file at all, what kind it is, and only then
    // its first bytes.
    struct stat status {};
    if (stat(output.c_str(), &status) != 0) return std::nullopt; // nothing there yet
    if (S_ISDIR(status.st_mode)) return "a folder";
    if (!S_ISREG(status.st_mode)) return std::nullopt; // a device or pipe is written, not replaced
    std::ifstream file(output, std::ios::binary);
    char head[16] = {};
    file.read(head, sizeof head);
    // The view is cut to the bytes really read, so a file shorter than 16 bytes is compared by
    // what it has, and an empty one, with nothing to lose, may be replaced.
    const std::string_view start(head, static_cast<std::size_t>(file.gcount()));
    if (start.empty()) return std::nullopt;
    if (picture) {
        if (isPicture(output)) return std::nullopt;
        return "a file that is not a PNG picture";
    }
    // A raw 8-bit recording (.bin) begins as no format does: its name, links followed, tells.
    std::error_code unresolved;
    // If the links cannot be resolved, canonical gives an empty path, which has no extension, and
    // the first bytes below decide. A link "pass.img" that leads to "pass.bin" is found out here.
    if (looksLikeRecording(fs::canonical(output, unresolved))) return "a recording";
    // The longest of these, "Creative Voice", has 14 characters and so fits the 16 bytes read; a
    // longer one would need a larger `head`.
    constexpr std::string_view kSoundStarts[] = {"RIFF", "RF64", "fLaC",           "OggS", "ID3",
                                                 "FORM", ".snd", "Creative Voice", "caff"};
    for (std::string_view sound : kSoundStarts) {
        if (start.starts_with(sound)) return "a recording";
    }
    return std::nullopt;
}

} // namespace

// Looks among the outputs first and then among the recordings. A refused name changes nothing in
// the ledger. One that is taken stays, even if its outputs are refused later.
std::optional<PlanError> BatchLedger::addRecording(const std::string& name) {
    const std::string key = fileKey(name, true);
    if (auto output = outputAt_.find(key); output != outputAt_.end()) {
        const TakenOutput& taken = output->second;
        // An empty recording marks an output of the whole batch, the report or a composite's file.
        // Only those carry the option that names them, which the message can then tell the user to
        // change.
        if (taken.recording.empty()) {
            return planError(PlanError::Kind::ReplacesRecording,
                             "the recording " + recordingName(name) + " is " + taken.owner +
                                 " name" + (taken.name == name ? "" : " (as " + taken.name + ")") +
                                 ": give " + taken.option + " another");
        }
        return planError(PlanError::Kind::ReplacesRecording,
                         recordingName(name) + " is an output of " +
                             recordingName(taken.recording) + " in this batch (" + taken.owner +
                             " name" + (taken.name == name ? "" : ", " + taken.name) +
                             "), no recording");
    }
    // emplace leaves an entry that is already there as it was, so `place` leads to the name given
    // first, and the message can tell one name repeated from two names of one file.
    auto [place, fresh] = recordingAt_.emplace(key, name);
    if (fresh) return std::nullopt;
    const std::string& first = place->second;
    return planError(PlanError::Kind::GivenTwice,
                     first == name ? recordingName(name) + " is given twice"
                                   : recordingName(first) + " and " + recordingName(name) +
                                         " are one recording, given twice");
}

// Enters the name without testing it. A clash shows only when a recording or a job's output comes
// to the same key later, so this has to be called before the recordings are added. Standard output
// is no file to keep from being replaced and is left out.
void BatchLedger::addReport(const std::string& report) {
    if (report.empty() || report == "-") return;
    outputAt_.emplace(fileKey(report, false),
                      TakenOutput{"", report, "the JSON report's", "--report-json"});
}

// Enters each file that goes with the composite, under the one option that named them all. Like
// addReport, it tests nothing itself and has to come before the recordings.
void BatchLedger::addComposite(const std::string& composite) {
    if (composite.empty() || composite == "-") return;
    const CompositeNames names = compositeNames(composite);
    for (const std::string* name : {&names.map, &names.world, &names.passes, &names.list}) {
        if (name->empty()) continue;
        outputAt_.emplace(fileKey(*name, false),
                          TakenOutput{"", *name, "the composite's", "--compose"});
    }
}

std::optional<PlanError> BatchLedger::addOutputs(const RecordingJob& job,
                                                 const DecodeSettings& settings) {
    // A job refused takes none of its outputs into the ledger.
    std::vector<std::string> added;
    // `added` gets only the keys that this job was the first to take. If its picture is new but
    // its stream clashes, the picture's key is taken out again, while the entry it clashed with,
    // an earlier job's perhaps, stays.
    std::optional<PlanError> refused = checkOutputs(job, settings, added);
    if (refused) {
        for (const std::string& key : added) outputAt_.erase(key);
    }
    return refused;
}

// Takes the job's outputs one by one, first against the recordings and then against the outputs
// already entered, and stops at the first clash. The keys entered up to then are in `added`, for
// addOutputs to undo.
std::optional<PlanError> BatchLedger::checkOutputs(const RecordingJob& job,
                                                   const DecodeSettings& settings,
                                                   std::vector<std::string>& added) {
    // The order matters to the messages: of two outputs of one job with the same name, the later
    // in this list is said to have the earlier one's. The control points' name comes from the
    // settings and not from the job, so a second job under the same settings clashes over it.
    const Output outputs[] = {{&job.picture, "the picture's", ""},
                              {&job.stream, "the raw stream's",
                               " (--raw writes it beside the picture, with .img for .png)"},
                              {&job.temperatures, "the table's", ""},
                              {&job.world, "the world file's", " (the map's, beside the picture)"},
                              {&settings.geography.geolocationCsv, "the control points'", ""}};
    for (const Output& output : outputs) {
        const std::string& name = *output.name;
        if (name.empty()) continue;
        const std::string key = fileKey(name, false);
        if (auto recording = recordingAt_.find(key); recording != recordingAt_.end()) {
            const std::string& replaced = recording->second;
            // The output is the job's own recording, as when pic.png is given to be decoded and
            // its picture would be pic.png too. It is opened to find out which message fits: if
            // that fails, the file is no recording; if it opens, the output would replace it.
            // Standard input is not opened for this.
            if (replaced == job.recording && replaced != "-") {
                // pic.png: a file that is no recording is said to be none.
                if (auto opened = RecordingInput::open(replaced, settings); !opened) {
                    std::string unread = opened.error().message;
                    if (isPicture(replaced)) unread += " (it is a PNG picture, not a recording)";
                    return planError(PlanError::Kind::NotRecording, unread);
                }
            }
            // A key for standard output matches a recording's only through the file's identity, as
            // when the shell has sent the output into the recording itself. There is no output
            // name to change then, so the message is another one.
            if (name == "-") {
                return planError(PlanError::Kind::ReplacesRecording,
                                 replaced == "-"
                                     ? "standard output is the recording on standard input"
                                     : "standard output is the recording " + replaced +
                                           ": send it elsewhere");
            }
            return planError(PlanError::Kind::ReplacesRecording,
                             "the output " + name + " of " + recordingName(job.recording) +
                                 " would replace the recording " + recordingName(replaced) +
                                 ": name another output");
        }
        // The option is left empty: it is read only for entries without a recording.
        auto [place, fresh] =
            outputAt_.emplace(key, TakenOutput{job.recording, name, output.owner, ""});
        if (fresh) {
            added.push_back(key);
            continue;
        }
        const TakenOutput& first = place->second;
        // Three cases of a name already taken, told apart by whose it is: the whole batch's, this
        // same job's, or an earlier recording's.
        if (first.recording.empty()) {
            return planError(PlanError::Kind::SharedOutput,
                             "the output " + name + " of " + recordingName(job.recording) + " is " +
                                 first.owner + " name: give " + first.option + " another");
        }
        // For example -o a.img with --raw: the stream's name is the picture's with .img for its
        // extension, which is a.img again. The hint tells where the second name came from.
        if (first.recording == job.recording) {
            return planError(PlanError::Kind::SharedOutput,
                             std::string(output.owner) + " name is " + first.owner + ": " + name +
                                 output.hint + ": give another name");
        }
        // For example a.wav and a.flac in one folder, which both give a.png. The second spelling
        // is added only where the two names differ but lead to one file.
        const std::string& earlier = first.name;
        return planError(PlanError::Kind::SharedOutput,
                         recordingName(first.recording) + " and " + recordingName(job.recording) +
                             " would both give " + earlier +
                             (earlier == name ? "" : " (as " + name + ")") +
                             ": decode them one at a time with -o, or give one another name");
    }
    return std::nullopt;
}

// Gathers the recordings, enters them all, works out the jobs, enters their outputs, and makes
// folders last. The first problem ends the plan, and what has been entered into the ledger by then
// stays there.
tulma::Result<std::vector<RecordingJob>, PlanError> planJobs(const DecodeSettings& settings,
                                                             BatchLedger& ledger) {
    if (!settings.outputFolder.empty()) {
        if (auto problem = folderProblem(settings.outputFolder))
            return tulma::fail(std::move(*problem));
    }
    std::vector<Found> recordings;
    for (const std::string& recording : settings.recordings) {
        // A file named directly is placed by its file name alone: x/a.wav with --output-dir out
        // gives out/a.png. Whether the file exists is not asked here.
        if (!isFolder(recording)) {
            recordings.push_back({recording, fs::path(recording).filename()});
            continue;
        }
        auto inFolder = recordingsIn(recording, settings.recursive);
        if (!inFolder) return tulma::fail(std::move(inFolder).error());
        recordings.insert(recordings.end(), inFolder->begin(), inFolder->end());
    }
    // Counted after the folders are opened out, so -o may go with a folder that holds just one
    // recording.
    if (recordings.size() > 1 && !settings.output.empty()) {
        return tulma::fail(planError(PlanError::Kind::TooManyForOne,
                                     "-o names the picture of one recording: with " +
                                         std::to_string(recordings.size()) +
                                         " recordings, give --output-dir DIR or none"));
    }
    if (recordings.size() > 1 && !settings.temperatureCsv.empty()) {
        return tulma::fail(planError(
            PlanError::Kind::TooManyForOne,
            "--temperature-csv names the table of one recording: decode them one at a time"));
    }
    if (recordings.size() > 1 && !settings.geography.geolocationCsv.empty()) {
        return tulma::fail(planError(
            PlanError::Kind::TooManyForOne,
            "--geolocation names the control points of one recording: decode them one at a time"));
    }

    // Every recording by the file it is; a name given twice is told before anything else.
    for (const Found& found : recordings) {
        // All the recordings go in before the first output, so that an output is also tested
        // against recordings that come after its own.
        if (auto twice = ledger.addRecording(found.recording))
            return tulma::fail(std::move(*twice));
    }

    std::vector<RecordingJob> jobs;
    jobs.reserve(recordings.size());
    std::vector<fs::path> foldersToMake;
    for (const Found& found : recordings) {
        // Still ends in the recording's extension; only its parent folder is used. A recording
        // without subfolders needs nothing made, as the output folder itself was checked at the
        // start.
        const fs::path picture = fs::path(settings.outputFolder) / found.relative;
        if (!settings.outputFolder.empty() && found.relative.has_parent_path())
            foldersToMake.push_back(picture.parent_path());
        jobs.push_back(jobFor(found.recording, found.relative, settings));
    }

    // Every output against the recordings, and against the outputs before it.
    for (const RecordingJob& job : jobs) {
        if (auto clash = ledger.addOutputs(job, settings)) return tulma::fail(std::move(*clash));
    }

    // Made only once every name has passed, so that a refused plan leaves no new folders behind. A
    // folder that several recordings share may be listed more than once, and create_directories
    // takes one that exists as done.
    for (const fs::path& folder : foldersToMake) {
        std::error_code failure;
        fs::create_directories(folder, failure);
        if (failure) {
            return tulma::fail(
                planError(PlanError::Kind::OutputFolder,
                          "cannot make the folder " + folder.string() + ": " + failure.message()));
        }
    }
    return jobs;
}

// Plans one name of a list. The ledger carries over from call to call, so that each name is held
// against all those before it. The picture goes straight into the output folder, under the
// recording's file name, and needs no subfolder made.
tulma::Result<RecordingJob, PlanError>
planListed(const std::string& recording, const DecodeSettings& settings, BatchLedger& ledger) {
    if (recording.empty()) {
        return tulma::fail(
            planError(PlanError::Kind::EmptyName, "an empty name in the list names no recording"));
    }
    if (recording == "-") {
        return tulma::fail(planError(PlanError::Kind::Unlisted,
                                     "standard input cannot be a recording of the list"));
    }
    if (isFolder(recording)) {
        return tulma::fail(
            planError(PlanError::Kind::Unlisted,
                      "cannot read " + recording + ": it is a folder (list the recordings in it)"));
    }
    // The name is entered before the file is looked for, and it stays when a later step refuses
    // it, so the same name listed again is answered as given twice.
    if (auto twice = ledger.addRecording(recording)) return tulma::fail(std::move(*twice));
    if (struct stat status{}; stat(recording.c_str(), &status) != 0) {
        return tulma::fail(planError(PlanError::Kind::Unlisted,
                                     "cannot read " + recording + ": " + std::strerror(errno)));
    }
    RecordingJob job = jobFor(recording, fs::path(recording).filename(), settings);
    // The ledger knows only the names listed so far. Looking at the file already at an output's
    // place also catches a recording that has not been listed yet. This comes before addOutputs,
    // so a refusal here has no outputs to take back.
    for (const std::string* output : {&job.picture, &job.stream, &job.temperatures, &job.world}) {
        if (output->empty() || *output == "-") continue;
        // Compares addresses, not names: only the job's picture is held to the rule that a PNG
        // must lie there, and the others to the rule that no recording may.
        if (auto foreign = foreignFile(*output, output == &job.picture)) {
            return tulma::fail(planError(PlanError::Kind::ReplacesRecording,
                                         "the output " + *output + " of " + recording +
                                             " would replace " + *foreign +
                                             ", which is no output of tulma-decode"));
        }
    }
    if (auto clash = ledger.addOutputs(job, settings)) return tulma::fail(std::move(*clash));
    return job;
}

} // namespace decode

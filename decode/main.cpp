// tulma-decode: APT recordings of any format to straight pictures, through tulma's own engine.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "decode/compose_budget.h"
#include "decode/composite_output.h"
#include "decode/decode_command_line.h"
#include "decode/job_plan.h"
#include "decode/json_report.h"
#include "decode/name_list.h"
#include "decode/parallel_decode.h"
#include "decode/progress_display.h"
#include "decode/up_to_date.h"
#include "startup/processors.h"
#include "startup/tool_start.h"

using startup::processorsAvailable;
using startup::reportFailure;
using startup::runCompanionTool;
using startup::startTool;

namespace decode {
namespace {

constexpr const char* kTool = "tulma-decode";

// The recordings of a list planned at a time: few at first, so that the first start at once,
// then more, so that a batch seldom waits for its slowest recording.
constexpr std::size_t kMostListedAtATime = 1024;

FailureKind kindOfPlanError(PlanError::Kind kind) {
    switch (kind) {
    case PlanError::Kind::GivenTwice: return FailureKind::GivenTwice;
    case PlanError::Kind::ReplacesRecording: return FailureKind::ReplacesRecording;
    case PlanError::Kind::SharedOutput: return FailureKind::SharedOutput;
    case PlanError::Kind::NotRecording: return FailureKind::NotAudio;
    case PlanError::Kind::EmptyName: return FailureKind::EmptyName;
    case PlanError::Kind::Unlisted: return FailureKind::Unreadable;
    default: return FailureKind::Failed;
    }
}

// Where the JSON report goes: a file that is empty, new or a report already (it begins with
// '{'), never one that is something else, such as a recording.
tulma::Result<void, DecodeOptionsError> checkReportFile(const std::string& name) {
    struct stat status {};
    if (name == "-" || stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    std::ifstream file(name, std::ios::binary);
    char first = 0;
    if (!file.get(first) || first == '{') return {};
    return tulma::fail(DecodeOptionsError{DecodeOptionsError::Kind::BadValue,
                                          "--report-json " + name +
                                              " is a file that is no JSON report: name another"});
}

// What the batch has told, in the text report, the JSON report and the progress shown.
class BatchReports {
public:
    BatchReports(const DecodeSettings& settings, std::FILE* json)
        : settings_(settings), json_(json), text_(!settings.quiet && settings.reportJson != "-") {}

    void told(const RecordingRecord& record, const DecodeOutcome* outcome) {
        ++total_;
        if (record.status == RecordingRecord::Status::Failed) {
            ++failed_;
            reportFailure(kTool, record.message);
        } else if (text_) {
            std::string block = outcome ? outcome->report
                                        : recordingName(record.recording) + ": up to date (" +
                                              record.files.front().second + ")\n";
            std::printf("%s%s", total_ - failed_ == 1 ? "" : "\n", block.c_str());
            std::fflush(stdout);
        }
        if (json_) {
            const std::string line = jsonReportLine(record);
            if (std::fwrite(line.data(), 1, line.size(), json_) != line.size() ||
                std::fflush(json_) != 0) {
                jsonFailed_ = true;
            }
        }
    }

    // A recording that is not decoded: it failed before any work, or it is up to date.
    void notDecoded(RecordingRecord record) { told(record, nullptr); }

    std::size_t failed() const { return failed_; }
    std::size_t total() const { return total_; }
    bool jsonFailed() const { return jsonFailed_; }

private:
    const DecodeSettings& settings_;
    std::FILE* json_;
    bool text_;
    std::size_t failed_ = 0, total_ = 0;
    bool jsonFailed_ = false;
};

std::string tooManyPasses(const DecodeSettings& settings) {
    const std::string list =
        settings.filesFrom == "-" ? std::string("standard input") : settings.filesFrom;
    return "--compose numbers its passes up to " + std::to_string(maps::kMostComposedPasses) +
           ": " + list +
           (settings.recordings.empty() ? " names" : " and the recordings given name") +
           " more; compose fewer at once";
}

// --compose: the map, made before any pass, and the passes handed to it, in the order of
// their numbers on it (pass n is passes[n - 1]).
struct Composition {
    maps::Composite map;
    std::vector<RecordingJob> passes;
};

// Decodes `jobs` (list entries `entries`, where they came from a list), those up to date left;
// with a composition, every one of them onto its map.
void decodeBatch(const std::vector<RecordingJob>& given, const std::vector<long>& givenEntries,
                 DecodeSettings& settings, unsigned processors,
                 const std::optional<timespec>& toolTime, BatchReports& reports,
                 Composition* composition) {
    std::vector<RecordingJob> jobs;
    std::vector<long> entries;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const long entry = i < givenEntries.size() ? givenEntries[i] : 0;
        // A composite needs every pass: none is up to date without it.
        if (toolTime && !composition && isUpToDate(given[i], *toolTime)) {
            RecordingRecord record;
            record.recording = given[i].recording;
            record.listEntry = entry;
            record.status = RecordingRecord::Status::UpToDate;
            record.files.emplace_back("picture", given[i].picture);
            if (!given[i].stream.empty()) record.files.emplace_back("stream", given[i].stream);
            if (!given[i].temperatures.empty())
                record.files.emplace_back("temperatures", given[i].temperatures);
            if (!given[i].world.empty()) record.files.emplace_back("world", given[i].world);
            reports.notDecoded(std::move(record));
            continue;
        }
        jobs.push_back(given[i]);
        entries.push_back(entry);
    }
    if (jobs.empty()) return;
    const std::size_t firstPass = composition ? composition->passes.size() : 0;
    if (composition)
        composition->passes.insert(composition->passes.end(), jobs.begin(), jobs.end());
    unsigned parallel = settings.jobs > 0 ? settings.jobs : processors;
    // A composite's passes: as many at once as its memory budget holds.
    if (composition) parallel = passesInFlight(composition->map.grid, parallel);
    // The processors that the recordings decoded at once leave over compress their pictures.
    settings.pngThreads = std::max(
        1u, processors / static_cast<unsigned>(std::clamp<std::size_t>(parallel, 1, jobs.size())));
    // A list's recordings come a part at a time: the progress counts those told before too.
    const std::size_t before = reports.total();
    const auto counted = [&](RunProgress progress) {
        const double total = static_cast<double>(before + progress.total);
        progress.share =
            (static_cast<double>(before) + progress.share * static_cast<double>(progress.total)) /
            total;
        progress.done += before;
        progress.total += before;
        return progress;
    };
    ProgressDisplay display(stderr, isatty(STDERR_FILENO) == 1, settings.quiet,
                            before + jobs.size());
    decodeAll(
        jobs, settings, parallel,
        [&](const RecordingJob& job, const DecodeOutcome& outcome, const RunProgress& progress) {
            display.clear();
            DecodeOutcome told = outcome;
            const std::size_t at = static_cast<std::size_t>(&job - jobs.data());
            told.record.listEntry = entries[at];
            if (composition && outcome.succeeded && outcome.layer) {
                composition->map.add(*outcome.layer, static_cast<uint16_t>(firstPass + at + 1));
            }
            reports.told(told.record, &told);
            if (outcome.succeeded)
                display.finished(counted(progress), recordingName(job.recording), outcome.summary);
        },
        [&](const RunProgress& progress) { display.show(counted(progress)); });
    display.end();
}

int runDecode(std::span<const std::string_view> arguments) {
    DecodeSettings settings;
    if (auto status = startTool({kTool, decodeUsage()}, arguments, settings, readDecodeCommandLine))
        return *status;
    BatchLedger ledger;
    ledger.addReport(settings.reportJson);
    ledger.addComposite(settings.compose);
    std::vector<RecordingJob> jobs;
    if (!settings.recordings.empty()) {
        auto planned = planJobs(settings, ledger);
        if (!planned) return reportFailure(kTool, planned.error().message);
        jobs = std::move(*planned);
    }
    std::optional<NameList> list;
    if (!settings.filesFrom.empty()) {
        auto opened = NameList::open(settings.filesFrom, settings.nulSeparated);
        if (!opened) return reportFailure(kTool, opened.error().message);
        list.emplace(std::move(*opened));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> jsonFile(nullptr, std::fclose);
    std::FILE* json = nullptr;
    if (!settings.reportJson.empty()) {
        if (auto checked = checkReportFile(settings.reportJson); !checked.has_value())
            return reportFailure(kTool, checked.error().message);
        if (settings.reportJson == "-") {
            json = stdout;
        } else {
            jsonFile.reset(std::fopen(settings.reportJson.c_str(), "w"));
            if (!jsonFile) {
                return reportFailure(kTool, "cannot write the JSON report " + settings.reportJson +
                                                ": " + std::strerror(errno));
            }
            json = jsonFile.get();
        }
    }
    std::optional<timespec> toolTime;
    if (settings.skipExisting) toolTime = toolChangeTime();

    // --compose: the map is made before any pass, and each pass goes onto it as it is done.
    std::optional<Composition> composition;
    if (!settings.compose.empty()) {
        // A list in a file is counted first, so that one naming more passes than a composite
        // numbers is refused before any work; a piped list is held to it as it comes.
        const std::optional<long> listed =
            list ? countListedNames(settings.filesFrom, settings.nulSeparated) : std::nullopt;
        if (listed && jobs.size() + static_cast<std::size_t>(*listed) > maps::kMostComposedPasses)
            return reportFailure(kTool, tooManyPasses(settings));
        auto grid =
            maps::gridOfArea(settings.map->kind, *settings.map->area, settings.map->resolutionKm);
        if (!grid.has_value()) return reportFailure(kTool, grid.error().message);
        settings.composeGrid = *grid;
        returnLargeBuffersWhenFreed();
        composition.emplace(Composition{maps::Composite(*grid), {}});
    }

    const unsigned processors = processorsAvailable();
    BatchReports reports(settings, json);
    decodeBatch(jobs, {}, settings, processors, toolTime, reports,
                composition ? &*composition : nullptr);
    if (list) {
        const unsigned parallel = settings.jobs > 0 ? settings.jobs : processors;
        std::size_t atATime = std::max<std::size_t>(2 * parallel, 4);
        bool more = true;
        while (more) {
            std::vector<RecordingJob> listed;
            std::vector<long> entries;
            // A part ends where the list would keep the recordings read so far waiting.
            while (listed.size() < atATime && (listed.empty() || !list->wouldWait())) {
                std::optional<ListedName> name = list->next();
                if (!name) {
                    more = false;
                    break;
                }
                auto planned = planListed(name->name, settings, ledger);
                if (!planned) {
                    RecordingRecord record;
                    record.recording = name->name;
                    record.listEntry = name->entry;
                    record.failure = kindOfPlanError(planned.error().kind);
                    record.message = planned.error().message;
                    if (name->name.empty()) {
                        record.message +=
                            " (entry " + std::to_string(name->entry) + " of " +
                            (settings.filesFrom == "-" ? "standard input" : settings.filesFrom) +
                            ")";
                    }
                    reports.notDecoded(std::move(record));
                    continue;
                }
                listed.push_back(std::move(*planned));
                entries.push_back(name->entry);
            }
            if (composition &&
                composition->passes.size() + listed.size() > maps::kMostComposedPasses) {
                reportFailure(kTool, tooManyPasses(settings));
                return 1;
            }
            decodeBatch(listed, entries, settings, processors, toolTime, reports,
                        composition ? &*composition : nullptr);
            atATime = std::min(2 * atATime, kMostListedAtATime);
        }
        if (list->failure()) {
            reportFailure(kTool, list->failure()->message);
            return 1;
        }
    }
    if (composition) {
        std::vector<std::string> inputs;
        for (const RecordingJob& pass : composition->passes) inputs.push_back(pass.recording);
        std::optional<CompositeOverlay> overlay;
        if (settings.geography.map) {
            overlay = CompositeOverlay{
                geo::MapSettings{settings.geography.coastlines, settings.geography.gridDegrees},
                settings.geography.colours};
        }
        auto report = writeComposite(composition->map, composition->passes,
                                     compositeNames(settings.compose), inputs, overlay);
        if (!report.has_value()) {
            reportFailure(kTool, report.error().message);
            return 1;
        }
        if (!settings.quiet && settings.reportJson != "-") std::printf("\n%s", report->c_str());
    }
    if (reports.jsonFailed()) {
        return reportFailure(kTool,
                             "cannot write the JSON report " +
                                 (settings.reportJson == "-" ? std::string("to standard output")
                                                             : settings.reportJson));
    }
    if (reports.failed() > 0 && reports.total() > 1) {
        std::fprintf(stderr, "%s: %zu of %zu recordings failed\n", kTool, reports.failed(),
                     reports.total());
    }
    return reports.failed() > 0 ? 1 : 0;
}

} // namespace
} // namespace decode

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    return runCompanionTool(decode::kTool, [&] { return decode::runDecode(arguments); });
}

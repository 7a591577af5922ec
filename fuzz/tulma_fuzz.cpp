// The fuzz target: one run of the whole pipeline per input (command line, sample-file set-up,
// table, block loop, pixel stream and writer), in normal and in in-place mode, over streams in
// memory or through the tool's own run over files in a temporary folder. Besides the
// sanitizers' checks, every run is held against the plain reference run: the image, the number
// of blocks, the end of the loop and, in place, the recording's own bytes after the image.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "demod/block_loop.h"
#include "demod/demodulator_table.h"
#include "demod/memory_stream.h"
#include "demod/run_state.h"
#include "formats/sample_formats.h"
#include "frontend/command_line.h"
#include "frontend/run_sequence.h"
#include "frontend/sample_files.h"
#include "fuzz/fuzz_case.h"
#include "fuzz/reference_run.h"
#include "testkit/recordings.h"
#include "testkit/scripted_console.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs that would make more pixels are valid, but too long for one fuzz input.
constexpr uint64_t kMostPixels = 1u << 23;

void require(bool holds, const char* what, const std::string& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "tulma fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

bool readSettings(DemodSettings& settings, const std::vector<std::string>& arguments) {
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    ScriptedConsole console;
    bool accepted = readCommandLine(settings, views, console);
    require(accepted || console.printed.find("*** ERROR: ") != std::string::npos,
            "a refused command line printed no message", console.printed);
    return accepted;
}

int count(const std::string& text, char c) {
    int n = 0;
    for (char t : text) n += t == c;
    return n;
}

DemodulatorTable filledTable(const DemodSettings& settings) {
    DemodulatorTable table;
    ScriptedConsole console;
    require(buildDemodulatorTable(table, settings.scale, settings.invert != 0, console),
            "no table");
    return table;
}

// The state the opened sample files leave: the header read into the sample buffer and, in
// place, reading on from after it.
std::unique_ptr<RunState> startRun(const DemodSettings& settings, MemoryStream& input,
                                   ByteStream& output) {
    auto run = std::make_unique<RunState>();
    run->input = &input;
    ScriptedConsole console;
    require(readSampleHeader(settings, *run, console), "a header that was tested could not be read",
            console.printed);
    if (&output == &input) {
        // Little memory for held pixels, so that small inputs reach the spill too.
        startInPlace(*run, HeldPixels([] { return std::make_unique<MemoryStream>(); }, 10000));
    } else {
        startWritingTo(*run, output);
    }
    return run;
}

void runInMemory(const FuzzCase& fuzzCase, const DemodSettings& settings, const Bytes& recording) {
    if (recording.size() < static_cast<std::size_t>(settings.headerLength)) return;
    if (settings.fileKind == FileKind::Wav && !sample_formats::isMonoEightBitWav(recording.data()))
        return;
    const DemodulatorTable table = filledTable(settings);
    const ReferenceRun reference =
        referenceRun(settings, recording, fuzzCase.keys, table.entries.get());

    if (!fuzzCase.inPlace) {
        MemoryStream input(recording), output;
        if (fuzzCase.limitWrites) output.limitWrites(fuzzCase.writeBudget);
        auto run = startRun(settings, input, output);
        ScriptedConsole console(fuzzCase.keys);
        LoopResult loop = runBlockLoop(*run, blockLoopSettings(settings), table, console);

        require(input.bytes() == recording, "the input was changed by a run with an output");
        const bool mustFail = fuzzCase.limitWrites && reference.image.size() > fuzzCase.writeBudget;
        require(loop.imageWriteFailed == mustFail,
                "a write failure was wrongly reported or missed");
        const std::size_t stored = mustFail ? fuzzCase.writeBudget : reference.image.size();
        require(output.bytes() ==
                    Bytes(reference.image.begin(),
                          reference.image.begin() + static_cast<std::ptrdiff_t>(stored)),
                "the image differs from the reference run");
        require(count(console.printed, '\r') == run->blocksDone, "a progress line per block",
                console.printed);
        if (!mustFail) {
            require(run->blocksDone == reference.blocksDone,
                    "the blocks differ from the reference run");
            require(loop.end == reference.end, "the loop ended otherwise than the reference run");
            require(console.printed.ends_with(reference.endMessage), "the end message differs",
                    console.printed);
        }
        return;
    }

    MemoryStream file(recording);
    if (fuzzCase.limitWrites) file.limitWrites(fuzzCase.writeBudget);
    auto run = startRun(settings, file, file);
    ScriptedConsole console(fuzzCase.keys);
    LoopResult loop = runBlockLoop(*run, blockLoopSettings(settings), table, console);
    if (fuzzCase.limitWrites)
        return; // a full disk in place leaves no one right answer to hold it to
    require(!loop.imageWriteFailed, "an in-memory write failed");
    require(run->blocksDone == reference.blocksDone,
            "in place, the blocks differ from the reference run");
    require(loop.end == reference.end, "in place, the loop ended otherwise than the reference run");
    require(file.bytes() == recordings::imageThenOwnBytes(reference.image, recording),
            "in place, the file is not the image followed by its own bytes");
}

Bytes readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keys that the overwrite prompt leaves for the loop, and whether it was answered yes.
bool answerPrompt(const std::string& keys, std::string& loopKeys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        char key = keys[i];
        if (key == 'y' || key == 'Y') {
            loopKeys = keys.substr(i + 1);
            return true;
        }
        if (key == 'n' || key == 'N') return false;
    }
    return false;
}

void runThroughFiles(const FuzzCase& fuzzCase, const DemodSettings& settings,
                     const Bytes& recording, const std::vector<std::string>& arguments,
                     const std::filesystem::path& folder) {
    const std::filesystem::path inputPath = folder / inputNameOf(fuzzCase.kind);
    const std::filesystem::path outputPath = folder / "out.img";
    {
        std::ofstream out(inputPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(recording.data()),
                  static_cast<std::streamsize>(recording.size()));
    }
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    ScriptedConsole console(fuzzCase.keys);
    const int status = runTulma(views, console);

    const bool tooShort = recording.size() < static_cast<std::size_t>(settings.headerLength);
    const bool refusedWav = !tooShort && settings.fileKind == FileKind::Wav &&
                            !sample_formats::isMonoEightBitWav(recording.data());
    std::string loopKeys = fuzzCase.keys;
    const bool answeredYes = !fuzzCase.inPlace || answerPrompt(fuzzCase.keys, loopKeys);
    if (tooShort || refusedWav || !answeredYes) {
        require(status == 1, "a refused file or answer did not end with status 1", console.printed);
        require(readWhole(inputPath) == recording, "a refused run changed the recording");
        require(!std::filesystem::exists(outputPath), "a refused run created the output");
        return;
    }
    const DemodulatorTable table = filledTable(settings);
    const ReferenceRun reference = referenceRun(settings, recording, loopKeys, table.entries.get());
    require(status == 0, "a run over files failed", console.printed);
    const std::string closing =
        "\n\nDONE!!!  Demodulated " + std::to_string(reference.blocksDone) + " blocks\n";
    require(console.printed.ends_with(reference.endMessage + closing), "the run printed otherwise",
            console.printed);
    if (fuzzCase.inPlace) {
        require(readWhole(inputPath) == recordings::imageThenOwnBytes(reference.image, recording),
                "in place, the file is not the image followed by its own bytes");
    } else {
        require(readWhole(inputPath) == recording, "the input was changed by a run with an output");
        require(readWhole(outputPath) == reference.image,
                "the image file differs from the reference run");
    }
}

// A fresh folder below the current one: the tool takes only relative names.
std::filesystem::path makeFolder() {
    std::string name = "tulma-fuzz-XXXXXX";
    require(mkdtemp(name.data()) != nullptr, "no temporary folder");
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const FuzzCase fuzzCase = decodeFuzzCase(data, size);
    const Bytes recording = recordingOf(fuzzCase);

    std::filesystem::path folder = fuzzCase.throughFiles ? makeFolder() : std::filesystem::path{};
    std::vector<std::string> arguments = {(folder / inputNameOf(fuzzCase.kind)).string()};
    if (!fuzzCase.inPlace) arguments.push_back((folder / "out.img").string());
    arguments.insert(arguments.end(), fuzzCase.options.begin(), fuzzCase.options.end());

    DemodSettings settings;
    if (readSettings(settings, arguments) &&
        mostPixels(settings, recording.size()) <= kMostPixels) {
        if (fuzzCase.throughFiles) {
            runThroughFiles(fuzzCase, settings, recording, arguments, folder);
        } else {
            runInMemory(fuzzCase, settings, recording);
        }
    }
    if (!folder.empty()) std::filesystem::remove_all(folder);
    return 0;
}

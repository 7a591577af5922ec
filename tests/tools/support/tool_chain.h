#pragma once

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "images/grey_picture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

// The companion tools as a user runs them: in a temporary folder, standard input from a pipe.
std::filesystem::path synthBinary();
std::filesystem::path pngBinary();
std::filesystem::path decodeBinary();

ToolRun runSynth(const TempFolder& folder, const std::vector<std::string>& arguments);
ToolRun runPng(const TempFolder& folder, const std::vector<std::string>& arguments);
ToolRun runTulma(const TempFolder& folder, const std::vector<std::string>& arguments);
ToolRun runDecode(const TempFolder& folder, const std::vector<std::string>& arguments,
                  const std::string& input = {});

// The figures tulma-png --auto prints.
struct AutoReport {
    double period = 0;
    double skew = 0;
    long found = 0;
    long lines = 0;
    std::string suggestedCoarse; // "/C-601"
    std::string suggestedFine;   // "/F+1234"
    double suggestedPeriod = 0;

    double foundShare() const {
        return lines > 0 ? static_cast<double>(found) / static_cast<double>(lines) : 0.0;
    }
};
std::optional<AutoReport> parseAutoReport(const std::string& printed);

// The first "sync: found on N of M" of a report, indented or not (tulma-decode's block):
// 0 of 0 when there is none.
struct SyncCount {
    long found = 0;
    long lines = 0;
};
SyncCount syncCountOf(const std::string& printed);

// The correlation coefficient of a picture with the true one over the lines they share, the
// picture's first line laid on the true picture's line `truthLine`.
double pictureCorrelation(const images::GreyPicture& picture, const images::GreyPicture& truth,
                          int truthLine);

// The best of those over the first few lines of the true picture: which line tulma-png's first
// whole line is depends on where the stream's first sync fell.
double bestCorrelation(const images::GreyPicture& picture, const images::GreyPicture& truth,
                       int* truthLine = nullptr);

// How far each row of `picture` stands from the same row of `reference`, whose row
// `referenceLine` lies under the picture's first: the shift, in words and parts of one, at which
// the two rows match best (positive where the picture's row comes later). Shifts of up to
// `reach` words are tried.
std::vector<double> rowShifts(const images::GreyPicture& picture,
                              const images::GreyPicture& reference, int referenceLine,
                              int reach = 4);

// One pass through the chain: tulma-synth makes `recording` with `synthArguments`, tulma
// demodulates it into "stream.img" with `tulmaOptions`, tulma-png reads that with
// `pngArguments` into "picture.png".
struct ChainRun {
    ToolRun synth, tulma, png;
    std::optional<AutoReport> report;
    std::optional<images::GreyPicture> picture, truth;
};
ChainRun runChain(const TempFolder& folder, const std::string& recording,
                  const std::vector<std::string>& synthArguments,
                  const std::vector<std::string>& tulmaOptions,
                  const std::vector<std::string>& pngArguments);

std::optional<images::GreyPicture> readPictureFile(const std::filesystem::path& name);
// Saves the picture as the tools do (a PGM for a .pgm name, else a PNG); a failure carries the
// tools' message.
testing::AssertionResult savePictureFile(const std::filesystem::path& name,
                                         const images::GreyPicture& picture);

// The names in the folder, sorted.
std::vector<std::string> folderContents(const TempFolder& folder);

// What a folder holds, its subfolders too: each entry's path in it with its bytes (a link's
// target, nothing for a folder), so that a run can be shown to have left it as it was.
using FolderSnapshot = std::map<std::string, std::vector<uint8_t>>;
FolderSnapshot snapshotOf(const TempFolder& folder);

// `command` run by /bin/sh in `folder`, for redirections and limits that the tools must meet.
ToolRun runShellCommand(const TempFolder& folder, const std::string& command,
                        const std::string& input = {});
// SDRangel's .sdriq as its file recorder writes it: a 32-byte header (the rate, the centre
// frequency, the first pair's time in milliseconds since 1970, 16-bit samples, its CRC-32) over
// the signed 16-bit pairs of a raw file.
std::vector<uint8_t> sdriqOf(const std::vector<uint8_t>& pairs, uint32_t rate, uint64_t centreHz,
                             uint64_t startMilliseconds);

// A path in single quotes for such a command (the build's paths hold no quote).
std::string quoted(const std::filesystem::path& path);

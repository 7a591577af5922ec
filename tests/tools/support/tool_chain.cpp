/*
 * Runs the built programs in a test's temporary folder and turns what they print and write into
 * values a test can compare. In runChain a recording goes through synth, tulma and tulma-png in
 * that order, linked only by files in the folder, and the report and both pictures are then read
 * back. The correlation functions judge how well such a picture matches its truth, and rowShifts
 * how far its rows lie to one side. A report or picture that cannot be read comes back empty
 * instead of failing the test, so callers have to check.
 */
#include "tests/tools/support/tool_chain.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <zlib.h>

#include "picture_files/picture_file.h"

using images::GreyPicture;

std::filesystem::path synthBinary() { return TULMA_SYNTH_BINARY; }
std::filesystem::path pngBinary() { return TULMA_PNG_BINARY; }
std::filesystem::path decodeBinary() { return TULMA_DECODE_BINARY; }

ToolRun runSynth(const TempFolder& folder, const std::vector<std::string>& arguments) {
    return runTool(synthBinary(), arguments, folder.path());
}

ToolRun runPng(const TempFolder& folder, const std::vector<std::string>& arguments) {
    return runTool(pngBinary(), arguments, folder.path());
}

ToolRun runTulma(const TempFolder& folder, const std::vector<std::string>& arguments) {
    return runTool(tulmaBinary(), arguments, folder.path());
}

ToolRun runDecode(const TempFolder& folder, const std::vector<std::string>& arguments,
                  const std::string& input) {
    return runTool(decodeBinary(), arguments, folder.path(), input, 300);
}

// Each kind of line sets its own bit in seen, and a report is returned only when all four are set,
// 1 + 2 + 4 + 8 = 15. Output without the "suggested" line reaches 7 and gives nullopt. If a kind
// of line is printed twice, the later one wins.
std::optional<AutoReport> parseAutoReport(const std::string& printed) {
    AutoReport report;
    int seen = 0;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        // The 31 in the format below leaves room for the closing null in these 32 bytes; the two
        // must change together.
        char coarse[32] = {}, fine[32] = {};
        if (std::sscanf(line.c_str(), "line period: %lf", &report.period) == 1) seen |= 1;
        if (std::sscanf(line.c_str(), "skew: %lf", &report.skew) == 1) seen |= 2;
        if (std::sscanf(line.c_str(), "sync: found on %ld of %ld", &report.found, &report.lines) ==
            2)
            seen |= 4;
        if (std::sscanf(line.c_str(), "suggested: %31s %31s (gives %lf", coarse, fine,
                        &report.suggestedPeriod) == 3) {
            report.suggestedCoarse = coarse;
            report.suggestedFine = fine;
            seen |= 8;
        }
    }
    if (seen != 15) return std::nullopt;
    return report;
}

// Needs the sync line alone, so it also serves output that parseAutoReport rejects, and the text
// may stand anywhere in a line. The first match counts; without one the counts keep their initial
// values.
SyncCount syncCountOf(const std::string& printed) {
    SyncCount sync;
    std::size_t at = printed.find("sync: found on ");
    if (at != std::string::npos)
        std::sscanf(printed.c_str() + at, "sync: found on %ld of %ld", &sync.found, &sync.lines);
    return sync;
}

namespace {

// Pearson's correlation coefficient of pairs of values, added one pair at a time: -2 where
// either side does not vary (or there are no pairs), which no true coefficient is.
struct CorrelationSums {
    // Running sums are enough for the coefficient, so no values are stored.
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;

    void add(double a, double b) {
        n += 1, sx += a, sy += b, sxx += a * a, syy += b * b, sxy += a * b;
    }

    double coefficient() const {
        // This is the product of both sides' variances, scaled by n * n each. The pairs (1,2),
        // (2,4), (3,6) give (42 - 36) * (168 - 144) = 144, and the coefficient is (84 - 72) / 12 =
        // 1.
        double spread = (n * sxx - sx * sx) * (n * syy - sy * sy);
        // The test keeps a constant side, or no pairs, from dividing by zero.
        return spread > 0 ? (n * sxy - sx * sy) / std::sqrt(spread) : -2;
    }
};

} // namespace

double pictureCorrelation(const GreyPicture& picture, const GreyPicture& truth, int truthLine) {
    if (picture.width != truth.width) return -2;
    // Only lines present in both pictures count. If truthLine is past the end of the truth, this
    // is zero or negative, no pair is added and the result is -2.
    int lines = std::min(picture.height, truth.height - truthLine);
    CorrelationSums sums;
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < picture.width; ++x)
            sums.add(picture.at(x, y), truth.at(x, y + truthLine));
    }
    return sums.coefficient();
}

double bestCorrelation(const GreyPicture& picture, const GreyPicture& truth, int* truthLine) {
    // Tries the truth's first three lines as the picture's first, since a recording's opening
    // lines may be missing from the picture. On a tie the earlier line stays. *truthLine is left
    // untouched if no coefficient can be formed, so the caller should set it beforehand.
    double best = -2;
    for (int line = 0; line < 3 && line < truth.height; ++line) {
        double c = pictureCorrelation(picture, truth, line);
        if (c > best) {
            best = c;
            if (truthLine) *truthLine = line;
        }
    }
    return best;
}

namespace {

// The correlation coefficient of row a with row b moved `shift` values on.
double shiftedCorrelation(const uint8_t* a, const uint8_t* b, int width, int shift) {
    CorrelationSums sums;
    // The bounds keep both x and x - shift inside the row. With width 10, shift 3 pairs a[3..9]
    // with b[0..6], and shift -3 pairs a[0..6] with b[3..9].
    for (int x = std::max(0, shift); x < std::min(width, width + shift); ++x)
        sums.add(a[x], b[x - shift]);
    return sums.coefficient();
}

} // namespace

std::vector<double> rowShifts(const GreyPicture& picture, const GreyPicture& reference,
                              int referenceLine, int reach) {
    // Gives one shift for each row that both pictures have, positive where the picture lies to the
    // right of the reference. Different widths give an empty result.
    std::vector<double> shifts;
    if (picture.width != reference.width) return shifts;
    for (int y = 0; y < picture.height && y + referenceLine < reference.height; ++y) {
        std::vector<double> scores;
        for (int shift = -reach; shift <= reach; ++shift) {
            scores.push_back(shiftedCorrelation(picture.row(y), reference.row(y + referenceLine),
                                                picture.width, shift));
        }
        // Index i stands for shift i - reach, so with reach 5 the index 7 means 2. The first of
        // equal scores is taken: a row without variation scores -2 throughout and yields -reach.
        auto top =
            static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin());
        double shift = top - reach;
        // The refinement needs a score on either side, so a peak at the end of the range stays a
        // whole number.
        if (top > 0 && top + 1 < static_cast<int>(scores.size())) {
            double left = scores[static_cast<std::size_t>(top - 1)],
                   centre = scores[static_cast<std::size_t>(top)],
                   right = scores[static_cast<std::size_t>(top + 1)];
            double curvature = left - 2 * centre + right;
            // Puts the peak of a parabola through the three scores between whole shifts: 0.8, 1.0
            // and 0.9 give 0.5 * -0.1 / -0.3, about 0.17 towards the higher neighbour. A flat top
            // has zero curvature and is left alone.
            if (curvature < 0) shift += 0.5 * (left - right) / curvature;
        }
        shifts.push_back(shift);
    }
    return shifts;
}

std::optional<GreyPicture> readPictureFile(const std::filesystem::path& name) {
    auto picture = picture_files::readPicture(name, {1 << 24, 1 << 24, 1L << 30});
    if (!picture) return std::nullopt;
    // Moved explicitly, as returning *picture would copy the pixels.
    return std::move(*picture);
}

testing::AssertionResult savePictureFile(const std::filesystem::path& name,
                                         const GreyPicture& picture) {
    auto saved = picture_files::savePicture(name, picture);
    if (!saved) return testing::AssertionFailure() << saved.error().message;
    return testing::AssertionSuccess();
}

std::vector<std::string> folderContents(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(entry.path().filename());
    // directory_iterator gives entries in no fixed order, so they are sorted to make lists
    // comparable.
    std::sort(names.begin(), names.end());
    return names;
}

ChainRun runChain(const TempFolder& folder, const std::string& recording,
                  const std::vector<std::string>& synthArguments,
                  const std::vector<std::string>& tulmaOptions,
                  const std::vector<std::string>& pngArguments) {
    // No step stops the chain: later programs run even after a failure, and the caller judges by
    // the exit statuses kept here.
    ChainRun chain;
    std::vector<std::string> synth = synthArguments;
    synth.push_back(recording);
    chain.synth = runSynth(folder, synth);
    std::vector<std::string> tulma = {"./" + recording, "stream.img"};
    tulma.insert(tulma.end(), tulmaOptions.begin(), tulmaOptions.end());
    chain.tulma = runTulma(folder, tulma);
    std::vector<std::string> png = pngArguments;
    png.push_back("stream.img");
    png.push_back("picture.png");
    chain.png = runPng(folder, png);
    chain.report = parseAutoReport(chain.png.output);
    chain.picture = readPictureFile(folder / "picture.png");
    // Must follow tulma-synth's own naming: scene.wav becomes scene.truth.png.
    std::filesystem::path truthName =
        std::filesystem::path(recording).replace_extension(".truth.png");
    chain.truth = readPictureFile(folder / truthName.string());
    return chain;
}

FolderSnapshot snapshotOf(const TempFolder& folder) {
    FolderSnapshot snapshot;
    // Links to folders are not followed: each entry is seen once, under its own name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        std::string name = entry.path().lexically_relative(folder.path()).string();
        // Links are asked about first because is_regular_file follows them. The target's path is
        // stored as the contents, so a changed link shows and a dangling one does no harm.
        if (entry.is_symlink()) {
            std::string target = std::filesystem::read_symlink(entry.path()).string();
            snapshot[name] = std::vector<uint8_t>(target.begin(), target.end());
        } else if (entry.is_regular_file()) {
            snapshot[name] = folder.read(name);
        } else {
            // Folders and other kinds are recorded by name with no contents.
            snapshot[name] = {};
        }
    }
    return snapshot;
}

ToolRun runShellCommand(const TempFolder& folder, const std::string& command,
                        const std::string& input) {
    return runTool("/bin/sh", {"-c", command}, folder.path(), input);
}

std::string quoted(const std::filesystem::path& path) {
    // Inside single quotes the shell takes every character as it is, so the path itself must not
    // contain one.
    std::string text(1, '\'');
    text.append(path.string()).push_back('\'');
    return text;
}

std::vector<uint8_t> sdriqOf(const std::vector<uint8_t>& pairs, uint32_t rate, uint64_t centreHz,
                             uint64_t startMilliseconds) {
    std::vector<uint8_t> file;
    auto put = [&](uint64_t value, int count) {
        // Low byte first: 11025, which is 0x2B11, is written in 4 bytes as 11 2B 00 00.
        for (int i = 0; i < count; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    put(rate, 4);
    put(centreHz, 8);
    put(startMilliseconds, 8);
    put(16, 4);
    put(0, 4);
    // Has to come after the other fields: the checksum covers the 4 + 8 + 8 + 4 + 4 = 28 bytes
    // already written, and with its own 4 the header is 32 long. The pairs follow outside the
    // checksum.
    put(static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), file.data(), 28)), 4);
    file.insert(file.end(), pairs.begin(), pairs.end());
    return file;
}

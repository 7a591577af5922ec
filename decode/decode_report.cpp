/*
 * Turns what a decode found into the sentences of its report and its errors. The facts of the
 * input choose the wording: whether the engine read a conversion or the file as it is, and which
 * rate was stated by whom. The rate that the lines imply is worked out from their period, compared
 * with the stated one, and snapped to a common rate before it is suggested. A failure is explained
 * by trying the causes in a fixed order, and the first that fits ends the search.
 */
#include "decode/decode_report.h"

#include <cmath>
#include <cstdio>

#include "apt/apt_format.h"
#include "decode/decode_settings.h"
#include "engine_runs/line_report.h"
#include "formats/formatted.h"
#include "formats/sample_formats.h"
#include "lines/line_period.h"

using lines::kClearRepeat;
using lines::LineFailure;
using lines::LineReport;

namespace decode {

namespace {

// Beyond this the rate is wrong, not a clock that runs a little fast or slow.
constexpr double kRateTolerance = 0.01;

// The half per cent bands that likelyRate puts round these do not overlap, so at most one entry
// matches and their order does not matter.
constexpr double kCommonRates[] = {8000,  9600,  11025, 16000, 22050, 24000,
                                   32000, 44100, 48000, 88200, 96000, 192000};

std::string hertz(double rate) { return formatted("%.0f Hz", rate); }

std::string percent(double share) { return formatted("%.1f %%", 100.0 * share); }

// Read only for its scale, to tell whether /S was raised.
const DemodSettings kDefaultRun{};

// One value that fills a stream, and its share of it.
struct Filling {
    uint8_t value = 0;
    // A fraction from 0 to 1; percent() makes "99.9 %" of 0.9987.
    double share = 0;
};

// A recording of one level (silence, a constant, a file of zeros) holds no signal, whatever
// period the engine's blocks leave in its stream; a few samples of a filter's start may differ.
constexpr double kFlatShare = 0.99;

std::optional<Filling> flatness(const ByteTally& samples) {
    const uint8_t value = samples.commonest();
    // An empty tally, such as the default one of linesFailureMessage, proves nothing and counts as
    // not flat.
    if (samples.total() == 0 || samples.shareOf(value) < kFlatShare) return std::nullopt;
    return Filling{value, samples.shareOf(value)};
}

// A stream whose pixels lie at black or white for the most part is clipped beyond its lines;
// a picture of APT lines keeps its wedges, syncs and telemetry inside.
constexpr double kSaturatedShare = 0.5;

std::optional<Filling> saturation(const ByteTally& pixels) {
    // White goes first, so a stream split into exactly half white and half black is told as white.
    for (uint8_t rail : {apt::kWhite, apt::kBlack}) {
        if (pixels.shareOf(rail) >= kSaturatedShare) return Filling{rail, pixels.shareOf(rail)};
    }
    return std::nullopt;
}

std::string channelsText(const InputFacts& facts) {
    if (facts.baseband) return "I and Q";
    std::string text = facts.channels == 1   ? "mono"
                       : facts.channels == 2 ? "stereo"
                                             : std::to_string(facts.channels) + " channels";
    // Joined without a separator, so channelUse has to bring its own leading space.
    text += facts.channelUse;
    return text;
}

std::string kindText(FileKind kind) {
    switch (kind) {
    case FileKind::Voc: return ".voc";
    case FileKind::Wav: return ".wav";
    case FileKind::Bin: break;
    }
    return ".bin";
}

// "the header's 48000 Hz", "the 48000 Hz of --rate", "the 9600 Hz tulma takes".
std::string statedText(const InputFacts& facts) {
    if (!facts.statedRate) return "the 9600 Hz that tulma takes";
    if (facts.statedBy == "--rate") return "the " + hertz(*facts.statedRate) + " of --rate";
    return facts.statedBy + "'s " + hertz(*facts.statedRate);
}

// The least rate that carries APT: the 2400 Hz subcarrier needs more than two samples a cycle.
constexpr double kLeastCarryingRate = 2 * apt::kSubcarrierHz;

// Whether an APT recording can have been made at `rate` and decoded with --rate.
bool usableRate(double rate) { return rate >= kLeastCarryingRate && rate <= kGreatestRate; }

// What to do when the recording was made at another rate than it says.
std::string wayToRate(const InputFacts& facts, double rate) {
    if (facts.baseband) return "decode it again with --iq-rate " + formatted("%.0f", rate);
    // A .voc or .bin that the engine read as it is falls through to the advice to make a .wav
    // first.
    if (facts.converted || facts.engineKind == FileKind::Wav) {
        return "decode it again with --rate " + formatted("%.0f", rate);
    }
    return "tulma's engine reads a " + kindText(facts.engineKind) +
           " as it is: make a .wav of it at that rate (sox can) and decode that";
}

} // namespace

double likelyRate(double rate) {
    // 47890 Hz lies 0.2 % below 48000 and becomes 48000; 47700 Hz lies 0.6 % below it and stays
    // 47700.
    for (double common : kCommonRates) {
        if (std::abs(rate / common - 1.0) <= 0.005) return common;
    }
    return std::round(rate);
}

std::string inputLine(const InputFacts& facts, double seconds) {
    std::string line = "input: " + facts.format;
    // A conversion tells the rate it was taken at and its channels; a file read as it is tells a
    // rate only when one was stated.
    if (facts.converted) {
        line += ", " + hertz(facts.takenRate) + (facts.statedBy == "--rate" ? " by --rate" : "") +
                ", " + channelsText(facts);
    } else if (facts.statedRate) {
        line += ", " + hertz(*facts.statedRate) +
                (facts.statedBy == "the header" ? "" : " by " + facts.statedBy);
    }
    line += ", " + formatted("%.2f s", seconds);
    if (!facts.converted && !facts.statedRate) line += " at 9600 samples a second";
    return line;
}

std::string engineLine(const InputFacts& facts) {
    if (facts.baseband) {
        return "engine: tulma's, over the FM demodulation, brought to unsigned 8-bit mono at 9600 "
               "Hz, read as a "
               ".wav";
    }
    if (facts.converted) {
        return "engine: tulma's, over the conversion to unsigned 8-bit mono at 9600 Hz, read as a "
               ".wav";
    }
    return "engine: tulma's, over the file as it is, read as a " + kindText(facts.engineKind);
}

namespace {

// tulma-decode's own conversion loses no sample at a block end: its start values make it up.
engine_runs::BlockEnds blockEndsOf(const InputFacts& facts) {
    return facts.converted ? engine_runs::BlockEnds::NoneLost
                           : engine_runs::BlockEnds::RecorderLost;
}

} // namespace

// recordingRate reckons in the engine's 9600 samples a second, and the last factor carries that
// back to the recording's own rate. For a recording taken at 48000 Hz, 8820 becomes 8820 * 48000 /
// 9600 = 44100 Hz.
double impliedSampleRate(const InputFacts& facts, double period, const DemodSettings& run) {
    return engine_runs::recordingRate(period, run, sample_formats::kVocBlockSamples,
                                      blockEndsOf(facts)) *
           facts.takenRate / apt::kSampleRate;
}

std::string sampleRateLine(const InputFacts& facts, double impliedRate, const LineReport& report) {
    const double stated = facts.statedRate.value_or(apt::kSampleRate);
    std::string line = "sample rate: " + formatted("%.1f Hz", impliedRate) + " by the lines, ";
    // With 48000 Hz stated, an implied 47900 is 0.2 % off and agrees; 44100 is 8.1 % off and leads
    // to the advice to decode at that rate.
    if (std::abs(impliedRate / stated - 1.0) <= kRateTolerance) {
        return line + "as " +
               (facts.statedRate ? facts.statedBy + " says" : std::string("tulma takes it"));
    }
    const double likely = likelyRate(impliedRate);
    line += "not " + statedText(facts) + ": " +
            (usableRate(likely) ? wayToRate(facts, likely)
                                : std::string("no rate that can carry APT gives such lines"));
    // Doubling avoids a division: 3 syncs on 7 lines give 6 < 7 and add the doubt, 4 on 8 do not.
    if (2 * report.found < report.lines)
        line += " (sync on fewer than half of the lines: this may be chance)";
    return line;
}

std::string linesFailureMessage(const std::string& name, const LineReport& report,
                                const InputFacts& facts, const DemodSettings& run, double seconds,
                                const StreamTallies& tallies) {
    if (report.failure == LineFailure::TooShort) {
        return name + " is too short to find its lines: " + formatted("%.2f s", seconds) +
               ", where three lines (1.5 s) at the least are needed";
    }
    const std::string none = "no APT signal found in " + name + ": ";
    // Only a stated rate is judged here: 4000 Hz falls short of 2 * 2400 = 4800, while 4800 itself
    // passes.
    if (facts.statedRate && *facts.statedRate < kLeastCarryingRate) {
        return none + "at " + statedText(facts) + " the " + hertz(apt::kSubcarrierHz) +
               " subcarrier cannot be carried, which takes " + hertz(kLeastCarryingRate) +
               " at the least; if it was made at another rate, " +
               (facts.converted || facts.engineKind == FileKind::Wav
                    ? std::string("give that with --rate HZ")
                    : "make a .wav of it at that rate (sox can) and decode that");
    }
    // A flat stream may still show a period left by the engine's blocks, so it has to be ruled out
    // before any repeat is believed.
    if (auto flat = flatness(tallies.samples)) {
        return none + "it is flat, " + percent(flat->share) + " of its samples being " +
               std::to_string(flat->value) +
               (facts.converted ? " after its conversion to 8 bits" : "") +
               ": silence or a constant level, where a signal should be";
    }
    if (auto rail = saturation(tallies.pixels)) {
        std::string message = none + "tulma's engine saturated its stream at " +
                              std::to_string(rail->value) + ", " + percent(rail->share) +
                              " of the pixels";
        // Only a scale above the default is blamed; otherwise the message ends at the share of
        // pixels.
        if (run.scale > kDefaultRun.scale) {
            message += ": /S" + std::to_string(run.scale) + " is too large (tulma's own is /S" +
                       std::to_string(kDefaultRun.scale) + ")";
        }
        return message;
    }
    std::string message = none + "the lines do not repeat twice a second";
    const double stated = facts.statedRate.value_or(apt::kSampleRate);
    // A weak repeat is treated like none at all, so no rate is worked out from it.
    if (report.repeat && report.repeat->strength >= kClearRepeat) {
        // Samples a line at the recording's own rate: an implied 44100 Hz at two lines a second
        // gives 22050, against 24000 for a stated 48000 Hz.
        double samples =
            impliedSampleRate(facts, report.repeat->period, run) / apt::kLinesPerSecond;
        const std::string measured =
            " (measured " + formatted("%.1f", samples) + " samples a line at " + statedText(facts) +
            ", where APT lines take " + formatted("%.1f", stated / apt::kLinesPerSecond) + ")";
        double rate = likelyRate(samples * apt::kLinesPerSecond);
        if (std::abs(samples * apt::kLinesPerSecond / stated - 1.0) <= kRateTolerance) {
            // The period is right: what is missing is the syncs.
            message = none + "the lines repeat twice a second" + measured +
                      ", but too few of them show a sync";
            if (run.zeroCentered && facts.converted) {
                message +=
                    "; /Z takes the samples as centred on 0, and this stream's are centred on 128";
            }
            return message;
        }
        message += measured;
        // likelyRate may have moved the rate back within the tolerance: with 48470 Hz stated and
        // 47900 measured, 1.2 % off, it gives 48000, under 1 % off, and no rate is suggested.
        if (std::abs(rate / stated - 1.0) > kRateTolerance) {
            message += usableRate(rate)
                           ? "; if it was made at " + hertz(rate) + ", " + wayToRate(facts, rate)
                           : "; no rate that can carry APT (" + hertz(kLeastCarryingRate) + " to " +
                                 hertz(kGreatestRate) + ") gives such lines";
        }
    } else {
        message += " (nothing in it repeats near the length of a line at " + statedText(facts) +
                   "); check that it holds an APT signal";
    }
    return message;
}

std::vector<std::string> lineReportLines(const LineReport& report, const DemodSettings& run,
                                         const InputFacts& facts) {
    std::vector<std::string> lines;
    // Takes the same block size and block-end rule as impliedSampleRate, so that both reckon the
    // period alike.
    for (engine_runs::ReportLine& line : engine_runs::describeLines(
             report, run, sample_formats::kVocBlockSamples, blockEndsOf(facts))) {
        if (line.kind != engine_runs::ReportLineKind::FarFromRate)
            lines.push_back(std::move(line.text));
    }
    return lines;
}

} // namespace decode

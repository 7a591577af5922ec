#include "decode/decode_report.h"

#include <cmath>
#include <cstdio>

#include "apt/apt_format.h"
#include "formats/sample_formats.h"
#include "lines/line_period.h"
#include "png/auto_report.h"

namespace {

// Beyond this the rate is wrong, not a clock that runs a little fast or slow.
constexpr double kRateTolerance = 0.01;

constexpr double kCommonRates[] = {8000, 9600, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000};

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string hertz(double rate) { return format("%.0f Hz", rate); }

std::string channelsText(const InputFacts& facts) {
    std::string text = facts.channels == 1   ? "mono"
                       : facts.channels == 2 ? "stereo"
                                             : std::to_string(facts.channels) + " channels";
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

// What to do when the recording was made at another rate than it says.
std::string wayToRate(const InputFacts& facts, double rate) {
    if (facts.converted || facts.engineKind == FileKind::Wav) {
        return "decode it again with --rate " + format("%.0f", rate);
    }
    return "tulma's engine reads a " + kindText(facts.engineKind) +
           " as it is: make a .wav of it at that rate (sox can) and decode that";
}

} // namespace

double likelyRate(double rate) {
    for (double common : kCommonRates) {
        if (std::abs(rate / common - 1.0) <= 0.005) return common;
    }
    return std::round(rate);
}

std::string inputLine(const InputFacts& facts, double seconds) {
    std::string line = "input: " + facts.format;
    if (facts.converted) {
        line += ", " + hertz(facts.takenRate) + (facts.statedBy == "--rate" ? " by --rate" : "") + ", " +
                channelsText(facts);
    } else if (facts.statedRate) {
        line += ", " + hertz(*facts.statedRate) + (facts.statedBy == "the header" ? "" : " by " + facts.statedBy);
    }
    line += ", " + format("%.2f s", seconds);
    if (!facts.converted && !facts.statedRate) line += " at 9600 samples a second";
    return line;
}

std::string engineLine(const InputFacts& facts) {
    if (facts.converted) {
        return "engine: tulma's, over the conversion to unsigned 8-bit mono at 9600 Hz, read as a .wav";
    }
    return "engine: tulma's, over the file as it is, read as a " + kindText(facts.engineKind);
}

double impliedSampleRate(const InputFacts& facts, double period, const DemodSettings& run) {
    return recordingRate(period, run, sample_formats::kVocBlockSamples) * facts.takenRate / apt::kSampleRate;
}

std::string sampleRateLine(const InputFacts& facts, double impliedRate, const LineReport& report) {
    const double stated = facts.statedRate.value_or(apt::kSampleRate);
    std::string line = "sample rate: " + format("%.1f Hz", impliedRate) + " by the lines, ";
    if (std::abs(impliedRate / stated - 1.0) <= kRateTolerance) {
        return line + "as " + (facts.statedRate ? facts.statedBy + " says" : std::string("tulma takes it"));
    }
    line += "not " + statedText(facts) + ": " + wayToRate(facts, likelyRate(impliedRate));
    if (2 * report.found < report.lines) line += " (sync on fewer than half of the lines: this may be chance)";
    return line;
}

std::string linesFailureMessage(const std::string& name, const LineReport& report, const InputFacts& facts,
                                const DemodSettings& run, double seconds) {
    if (report.failure == LineFailure::TooShort) {
        return name + " is too short to find its lines: " + format("%.2f s", seconds) +
               ", where three lines (1.5 s) at the least are needed";
    }
    std::string message = "no APT signal found in " + name + ": the lines do not repeat twice a second";
    const double stated = facts.statedRate.value_or(apt::kSampleRate);
    if (report.repeat && report.repeat->strength >= kClearRepeat) {
        double samples = impliedSampleRate(facts, report.repeat->period, run) / apt::kLinesPerSecond;
        message += " (measured " + format("%.1f", samples) + " samples a line at " + statedText(facts) +
                   ", where APT lines take " + format("%.1f", stated / apt::kLinesPerSecond) + ")";
        double rate = likelyRate(samples * apt::kLinesPerSecond);
        if (std::abs(rate / stated - 1.0) > kRateTolerance) {
            message += "; if it was made at " + hertz(rate) + ", " + wayToRate(facts, rate);
        }
    } else {
        message += " (nothing in it repeats near the length of a line at " + statedText(facts) +
                   "); check that it holds an APT signal";
    }
    return message;
}

std::vector<std::string> lineReportLines(const LineReport& report, const DemodSettings& run) {
    std::vector<std::string> lines;
    const std::string text = describeLines(report, run, sample_formats::kVocBlockSamples);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.starts_with("warning: ")) lines.push_back(std::move(line));
        at = end + 1;
    }
    return lines;
}

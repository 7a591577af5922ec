#include "frontend/command_line.h"
#include "frontend/version.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "demod/sample_buffer.h"
#include "demod/timing_adjuster.h"
#include "formats/sample_formats.h"
#include "formats/signed_figure.h"

namespace {

char foldLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The per-kind values, applied from the first row whose text occurs anywhere in the
// upper-cased input name. A .VOC input keeps the start values of the factors.
struct KindRow {
    std::string_view text;
    FileKind kind;
    int16_t headerLength;
    bool setsFactors;
};
constexpr KindRow kKindRows[] = {
    {".WAV", FileKind::Wav, sample_formats::kWavHeaderLength, true},
    {".BIN", FileKind::Bin, 0, true},
    {".VOC", FileKind::Voc, sample_formats::kVocFileHeaderLength, false},
};
constexpr int16_t kWavBinCoarseTiming = -480;

// White space, one optional sign, then the longest run of decimal digits, accumulated modulo
// 2^32 and negated for '-'. Nothing when no digit follows.
std::optional<uint32_t> readNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t firstDigit = i;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (i == firstDigit) return std::nullopt;
    return negative ? 0u - value : value;
}

// A 16-bit setting receives the number modulo 2^16, read as signed.
void readInto(int16_t& setting, std::string_view text) {
    if (auto number = readNumber(text))
        setting = static_cast<int16_t>(static_cast<uint16_t>(*number));
}

void readInto(int32_t& setting, std::string_view text) {
    if (auto number = readNumber(text)) setting = static_cast<int32_t>(*number);
}

constexpr int kLargestDmaAdjustment = static_cast<int>(SampleBuffer::kMaxRepeatedSamples);

bool withinDmaRange(int16_t value) {
    return value >= -kLargestDmaAdjustment && value <= kLargestDmaAdjustment;
}

} // namespace

bool isOption(std::string_view argument) {
    return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

namespace {

constexpr std::string_view kNotARecording = "I can only process .WAV, .VOC, or .BIN files!";

std::string invalidOption(char letter) {
    return std::string("Invalid command line option: ") + letter + ".";
}

// The first name chooses the kind; a later one is the output. False when the first is of none
// of the kinds.
bool takeFileName(DemodSettings& settings, std::string_view argument) {
    if (settings.inputAccepted) {
        settings.outputName = std::string(argument);
        return true;
    }
    settings.inputPath = std::string(argument);
    settings.inputName = upperCased(argument);
    for (const KindRow& row : kKindRows) {
        if (settings.inputName.find(row.text) == std::string::npos) continue;
        takeFileKind(settings, row.kind);
        return true;
    }
    return false;
}

} // namespace

void takeFileKind(DemodSettings& settings, FileKind kind) {
    for (const KindRow& row : kKindRows) {
        if (row.kind != kind) continue;
        settings.fileKind = row.kind;
        settings.headerLength = row.headerLength;
        if (row.setsFactors) {
            settings.coarseTiming = kWavBinCoarseTiming;
            settings.evenAdjust = 0;
            settings.oddAdjust = 0;
        }
        settings.inputAccepted = true;
        return;
    }
}

bool acceptFileName(DemodSettings& settings, std::string_view argument, ConsolePort& console) {
    if (takeFileName(settings, argument)) return true;
    console.print("*** ERROR: " + std::string(kNotARecording) + "\n");
    return false;
}

char parseOption(DemodSettings& settings, std::string_view argument) {
    if (argument.size() < 2) return 0; // a lone '/' or '-'
    const char letter = foldLetter(argument[1]);
    std::string_view value = argument.substr(2);
    if (!value.empty() && value[0] == '=') value.remove_prefix(1);
    const bool signGiven = !value.empty() && (value[0] == '+' || value[0] == '-');

    switch (letter) {
    case 'e':
    case 'o': {
        if (!signGiven) return letter;
        int16_t& adjustment = letter == 'e' ? settings.evenAdjust : settings.oddAdjust;
        readInto(adjustment, value);
        return withinDmaRange(adjustment) ? 0 : letter;
    }
    case 'c':
        if (!signGiven) return letter;
        readInto(settings.coarseTiming, value);
        return 0;
    case 'f':
        if (!signGiven) return letter;
        readInto(settings.fineTiming, value);
        return 0;
    case 's':
        if (signGiven) return letter;
        readInto(settings.scale, value);
        if (settings.scale <= 0) settings.scale = 255;
        if (settings.scale >= 4096) settings.scale = 4095;
        return 0;
    case 'i': settings.invert = 1; return 0;
    case 'z': settings.zeroCentered = 1; return 0;
    default: return letter;
    }
}

std::string usageText(const DemodSettings& settings, char reportedLetter) {
    std::string text;
    char line[160];
    text += "TULMA - a program to demodulate APT satellite images from\n";
    std::snprintf(line, sizeof line,
                  "        .VOC, .WAV, or .BIN audio sample files.  Version %X.%X\n", kVersionMajor,
                  kVersionMinor);
    text += line;
    text += "\n";
    text += "        Written by the TULMA developers.  Free to use, copy and change;\n"
            "        it comes with no warranty of any kind.\n";
    text += "\n";
    text += "*** ERROR: " + invalidOption(reportedLetter) + "  Usage is:\n";
    text +=
        "      tulma infile [outfile] [/E+val] [/O-val] [/C+val] [/F-val] [/Z] [/I] [/S=scale]\n";
    const struct {
        char letter;
        const char* meaning;
        long value;
    } factors[] = {
        {'E', "set even DMA block adjustment factor", settings.evenAdjust},
        {'O', "set odd DMA block adjustment factor", settings.oddAdjust},
        {'C', "set coarse (line) timing adjustment factor", settings.coarseTiming},
        {'F', "set fine (image skew) timing adjustment factor", settings.fineTiming},
    };
    for (const auto& factor : factors) {
        SignedFigure figure = signedFigure(factor.value);
        std::snprintf(line, sizeof line,
                      "            /%c - %s\n                 (default: /%c%c%ld)\n", factor.letter,
                      factor.meaning, factor.letter, figure.sign, figure.magnitude);
        text += line;
    }
    text += "\n";
    text += "            /Z - allow input files with sample values centered about 0.\n";
    text += "                 (default is input sample values centered about 128).\n";
    text += "            /I - Invert the output image pixels.\n";
    text += "                 (Use with Meteor IR images).\n";
    std::snprintf(line, sizeof line,
                  "            /S - Set input value scale factor (default=%d).\n", settings.scale);
    text += line;
    text += "                 (Increase to provide wider range of output pixels).\n";
    text += "\n";
    text += "            If *outfile* is not given, the demodulated output image\n";
    text += "            is written over the input sample file (VERY SLOWLY)!\n";
    return text;
}

tulma::Result<void, CommandLineError> readOptions(DemodSettings& settings,
                                                  std::span<const std::string_view> arguments) {
    using Kind = CommandLineError::Kind;
    for (std::string_view argument : arguments) {
        if (!isOption(argument)) continue;
        if (char letter = parseOption(settings, argument); letter != 0) {
            return tulma::fail(CommandLineError{Kind::BadOption, letter, invalidOption(letter)});
        }
    }
    switch (stuckFactor({settings.coarseTiming, settings.fineTiming})) {
    case StuckFactor::None: return {};
    case StuckFactor::Coarse:
        return tulma::fail(CommandLineError{Kind::StuckFactor, 'c', invalidOption('c')});
    case StuckFactor::Fine:
        return tulma::fail(CommandLineError{Kind::StuckFactor, 'f', invalidOption('f')});
    }
    return {};
}

tulma::Result<void, CommandLineError> readArguments(DemodSettings& settings,
                                                    std::span<const std::string_view> arguments) {
    using Kind = CommandLineError::Kind;
    for (std::string_view argument : arguments) {
        if (!isOption(argument) && !takeFileName(settings, argument)) {
            return tulma::fail(
                CommandLineError{Kind::NotARecording, ' ', std::string(kNotARecording)});
        }
    }
    if (!settings.inputAccepted) {
        return tulma::fail(CommandLineError{Kind::NoRecording, ' ', invalidOption(' ')});
    }
    return readOptions(settings, arguments);
}

std::string refusalText(const DemodSettings& settings, const CommandLineError& error) {
    if (error.kind == CommandLineError::Kind::NotARecording)
        return "*** ERROR: " + error.message + "\n";
    return usageText(settings, error.letter);
}

bool readCommandLine(DemodSettings& settings, std::span<const std::string_view> arguments,
                     ConsolePort& console) {
    auto read = readArguments(settings, arguments);
    if (!read) console.print(refusalText(settings, read.error()));
    return read.has_value();
}

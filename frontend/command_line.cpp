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
    if (auto number = readNumber(text)) setting = static_cast<int16_t>(static_cast<uint16_t>(*number));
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

bool acceptFileName(DemodSettings& settings, std::string_view argument, ConsolePort& console) {
    if (settings.inputAccepted) {
        settings.outputName = std::string(argument);
        return true;
    }
    settings.inputPath = std::string(argument);
    settings.inputName = upperCased(argument);
    for (const KindRow& row : kKindRows) {
        if (settings.inputName.find(row.text) == std::string::npos) continue;
        settings.fileKind = row.kind;
        settings.headerLength = row.headerLength;
        if (row.setsFactors) {
            settings.coarseTiming = kWavBinCoarseTiming;
            settings.evenAdjust = 0;
            settings.oddAdjust = 0;
        }
        settings.inputAccepted = true;
        return true;
    }
    console.print("*** ERROR: I can only process .WAV, .VOC, or .BIN files!\n");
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
    case 'i':
        settings.invert = 1;
        return 0;
    case 'z':
        settings.zeroCentered = 1;
        return 0;
    default:
        return letter;
    }
}

std::string usageText(const DemodSettings& settings, char reportedLetter) {
    std::string text;
    char line[160];
    text += "TULMA - a program to demodulate APT satellite images from\n";
    std::snprintf(line, sizeof line,
                  "        .VOC, .WAV, or .BIN audio sample files.  Version %X.%X\n",
                  kVersionMajor, kVersionMinor);
    text += line;
    text += "\n";
    text += "        Written by the TULMA developers.  Free to use, copy and change;\n"
            "        it comes with no warranty of any kind.\n";
    text += "\n";
    std::snprintf(line, sizeof line, "*** ERROR: Invalid command line option: %c.  Usage is:\n",
                  reportedLetter);
    text += line;
    text += "      tulma infile [outfile] [/E+val] [/O-val] [/C+val] [/F-val] [/Z] [/I] [/S=scale]\n";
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
        std::snprintf(line, sizeof line, "            /%c - %s\n                 (default: /%c%c%ld)\n",
                      factor.letter, factor.meaning, factor.letter, figure.sign, figure.magnitude);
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

bool readCommandLine(DemodSettings& settings, std::span<const std::string_view> arguments,
                     ConsolePort& console) {
    for (std::string_view argument : arguments) {
        if (!isOption(argument) && !acceptFileName(settings, argument, console)) return false;
    }
    if (!settings.inputAccepted) {
        console.print(usageText(settings, ' '));
        return false;
    }
    for (std::string_view argument : arguments) {
        if (!isOption(argument)) continue;
        if (char letter = parseOption(settings, argument); letter != 0) {
            console.print(usageText(settings, letter));
            return false;
        }
    }
    switch (stuckFactor({settings.coarseTiming, settings.fineTiming})) {
    case StuckFactor::None: return true;
    case StuckFactor::Coarse: console.print(usageText(settings, 'c')); return false;
    case StuckFactor::Fine: console.print(usageText(settings, 'f')); return false;
    }
    return false;
}

#include "fuzz/fuzz_case.h"

#include <algorithm>

#include "formats/sample_formats.h"

namespace {

constexpr std::size_t kControlBytes = 3;
constexpr std::size_t kGrowthUnit = 1024;
constexpr std::size_t kBudgetUnit = 1024;
constexpr std::size_t kLongestOption = 64;
constexpr std::size_t kMostOptions = 16;
constexpr std::size_t kMostKeys = 64;

enum ControlBit : uint8_t {
    kInPlaceBit = 1 << 2,
    kThroughFilesBit = 1 << 3,
    kLimitWritesBit = 1 << 4,
};

// The text from `at` up to the next '\n' (or the end), with `at` moved past the '\n'.
std::string takeLine(const uint8_t* data, std::size_t size, std::size_t& at) {
    std::size_t end = at;
    while (end < size && data[end] != '\n') ++end;
    std::string line(reinterpret_cast<const char*>(data + at), end - at);
    at = end < size ? end + 1 : end;
    return line;
}

std::size_t headerLengthOf(FileKind kind) {
    switch (kind) {
    case FileKind::Voc: return sample_formats::kVocFileHeaderLength;
    case FileKind::Wav: return sample_formats::kWavHeaderLength;
    case FileKind::Bin: return 0;
    }
    return 0;
}

} // namespace

FuzzCase decodeFuzzCase(const uint8_t* data, std::size_t size) {
    FuzzCase fuzzCase;
    uint8_t control[kControlBytes] = {};
    std::copy(data, data + std::min(size, kControlBytes), control);
    const uint8_t kinds[] = {0, 1, 2, 0};
    fuzzCase.kind = static_cast<FileKind>(kinds[control[0] & 3]);
    fuzzCase.inPlace = (control[0] & kInPlaceBit) != 0;
    fuzzCase.throughFiles = (control[0] & kThroughFilesBit) != 0;
    fuzzCase.limitWrites = (control[0] & kLimitWritesBit) != 0 && !fuzzCase.throughFiles;
    fuzzCase.writeBudget = control[1] * kBudgetUnit;
    fuzzCase.growth = control[2];

    std::size_t at = std::min(size, kControlBytes);
    std::string optionText = takeLine(data, size, at);
    for (std::size_t start = 0;
         start < optionText.size() && fuzzCase.options.size() < kMostOptions;) {
        std::size_t end = optionText.find(' ', start);
        if (end == std::string::npos) end = optionText.size();
        std::string word = optionText.substr(start, std::min(end - start, kLongestOption));
        // Only options: a file name would name a file to write outside the harness's folder.
        if (!word.empty() && (word[0] == '/' || word[0] == '-')) fuzzCase.options.push_back(word);
        start = end + 1;
    }
    fuzzCase.keys = takeLine(data, size, at).substr(0, kMostKeys);
    fuzzCase.recording.assign(data + at, data + size);
    return fuzzCase;
}

std::vector<uint8_t> encodeFuzzCase(const FuzzCase& fuzzCase) {
    uint8_t kind = fuzzCase.kind == FileKind::Wav ? 1 : fuzzCase.kind == FileKind::Bin ? 2 : 0;
    uint8_t control = kind;
    if (fuzzCase.inPlace) control |= kInPlaceBit;
    if (fuzzCase.throughFiles) control |= kThroughFilesBit;
    if (fuzzCase.limitWrites) control |= kLimitWritesBit;
    std::vector<uint8_t> bytes = {control, static_cast<uint8_t>(fuzzCase.writeBudget / kBudgetUnit),
                                  fuzzCase.growth};
    for (std::size_t i = 0; i < fuzzCase.options.size(); ++i) {
        if (i > 0) bytes.push_back(' ');
        bytes.insert(bytes.end(), fuzzCase.options[i].begin(), fuzzCase.options[i].end());
    }
    bytes.push_back('\n');
    bytes.insert(bytes.end(), fuzzCase.keys.begin(), fuzzCase.keys.end());
    bytes.push_back('\n');
    bytes.insert(bytes.end(), fuzzCase.recording.begin(), fuzzCase.recording.end());
    return bytes;
}

std::vector<uint8_t> recordingOf(const FuzzCase& fuzzCase) {
    std::vector<uint8_t> recording = fuzzCase.recording;
    const std::size_t wanted = fuzzCase.growth * kGrowthUnit;
    const std::size_t header = std::min(headerLengthOf(fuzzCase.kind), recording.size());
    const std::size_t body = recording.size() - header;
    if (body == 0 || wanted <= recording.size()) return recording;
    recording.reserve(wanted);
    for (std::size_t i = 0; recording.size() < wanted; ++i)
        recording.push_back(recording[header + i % body]);
    return recording;
}

std::string inputNameOf(FileKind kind) {
    switch (kind) {
    case FileKind::Voc: return "pass.voc";
    case FileKind::Wav: return "pass.wav";
    case FileKind::Bin: return "pass.bin";
    }
    return "pass.voc";
}

#include "png/tulma_run.h"

#include <string_view>
#include <vector>

#include "demod/block_conditioning.h"
#include "demod/console_port.h"
#include "formats/sample_formats.h"
#include "formats/signed_figure.h"
#include "frontend/command_line.h"
#include "png/shell_words.h"

namespace {

// A console with no keys that keeps what is printed on it.
class CollectingConsole final : public ConsolePort {
public:
    bool keyWaiting() override { return false; }
    int readKey() override { return kNoMoreKeys; }
    void print(std::string_view text) override { printed += text; }

    std::string printed;
};

// tulma's error line, without its frame: "Invalid command line option: q." from the usage
// text, or the whole line of any other message.
std::string errorLineOf(const std::string& printed, const DemodSettings& settings) {
    if (!settings.inputAccepted && printed.find("Invalid command line option:  .") != std::string::npos) {
        return "it names no recording (tulma's first name is the recording)";
    }
    constexpr std::string_view kMark = "*** ERROR: ";
    std::size_t at = printed.find(kMark);
    if (at == std::string::npos) return printed;
    std::size_t end = printed.find('\n', at);
    std::string line = printed.substr(at + kMark.size(), end == std::string::npos ? end : end - at - kMark.size());
    if (std::size_t usage = line.find("  Usage is:"); usage != std::string::npos) line.erase(usage);
    return "tulma says \"" + line + "\"";
}

} // namespace

bool readTulmaRun(const std::string& arguments, DemodSettings& settings, std::string& error) {
    std::vector<std::string> words;
    if (!splitShellWords(arguments, words, error)) return false;
    std::vector<std::string_view> views(words.begin(), words.end());
    return readTulmaWords(views, settings, error);
}

bool readTulmaWords(std::span<const std::string_view> words, DemodSettings& settings, std::string& error) {
    CollectingConsole console;
    if (readCommandLine(settings, words, console)) return true;
    error = errorLineOf(console.printed, settings);
    return false;
}

std::optional<std::string> whyNoRunCanHave(const DemodSettings& settings, long vocBlockSamples) {
    for (auto [letter, value] : {std::pair<char, long>{'C', settings.coarseTiming}, {'F', settings.fineTiming}}) {
        if (value == -1) return factorText(letter, value) + " drops every sample pair: such a run writes no pixel";
    }
    if (settings.fileKind != FileKind::Voc) return std::nullopt; // a fixed block takes any adjustment
    const auto samples = static_cast<int32_t>(vocBlockSamples);
    const struct {
        char letter;
        int16_t adjustment;
        const char* block;
    } adjustments[] = {{'E', settings.evenAdjust, "first"}, {'O', settings.oddAdjust, "second"}};
    for (const auto& a : adjustments) {
        if (blockTakesAdjustment(samples, a.adjustment)) continue;
        return factorText(a.letter, a.adjustment) + " does not fit a .VOC sound block of " + std::to_string(samples) +
               " samples: tulma stops at the " + a.block + " block (\"Input file block size too small.\")";
    }
    if (samples + settings.evenAdjust == 1 && samples + settings.oddAdjust == 1) {
        return "with " + factorText('E', settings.evenAdjust) + " and " + factorText('O', settings.oddAdjust) +
               " every block of " + std::to_string(samples) + " samples keeps one: such a run writes no pixel";
    }
    return std::nullopt;
}

#include "decode/progress_display.h"

#include <cmath>

namespace {

constexpr int kBarWidth = 20;

std::string timeText(double seconds) {
    auto whole = static_cast<long>(std::lround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

} // namespace

std::string progressText(const RunProgress& progress) {
    const int filled = static_cast<int>(std::floor(progress.share * kBarWidth));
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(filled), '#').append(static_cast<std::size_t>(kBarWidth - filled), '-');
    text += "] " + std::to_string(progress.done) + " of " + std::to_string(progress.total) + " done, " +
            std::to_string(static_cast<int>(std::floor(progress.share * 100))) + " %";
    if (progress.secondsLeft >= 0) text += ", about " + timeText(progress.secondsLeft) + " left";
    return text;
}

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool terminal, bool quiet, std::size_t recordings)
    : stream_(stream), terminal_(terminal), quiet_(quiet), recordings_(recordings) {}

void ProgressDisplay::show(const RunProgress& progress) {
    if (quiet_ || !terminal_) return;
    std::fprintf(stream_, "\r\033[K%s", progressText(progress).c_str());
    std::fflush(stream_);
    shown_ = true;
}

void ProgressDisplay::finished(const RunProgress& progress, const std::string& name, const std::string& summary) {
    if (quiet_ || terminal_ || recordings_ < 2) return;
    std::fprintf(stream_, "tulma-decode: [%zu/%zu] %s: %s\n", progress.done, progress.total, name.c_str(),
                 summary.c_str());
    std::fflush(stream_);
}

void ProgressDisplay::clear() {
    if (!shown_) return;
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
    shown_ = false;
}

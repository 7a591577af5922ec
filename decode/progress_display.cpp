#include "decode/progress_display.h"

#include "outputs/ending_signals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unistd.h>

namespace decode {

using outputs::addEndingSignalAction;
using outputs::signalSafeThreadId;
using outputs::waitForOtherThread;

namespace {

constexpr int kBarWidth = 20;

std::string timeText(double seconds) {
    auto whole = static_cast<long>(std::lround(seconds));
    if (whole < 60) return std::to_string(whole) + " s";
    if (whole < 3600)
        return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
    return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

// What a signal handler may find: the descriptor of a terminal whose line holds a bar that is
// not ended, or -1; the thread drawing the bar, 0 when none is; whether a signal is ending the
// process, after which no bar is drawn. A signal is the one reader that no record can be handed
// to.
std::atomic<int> barLine{-1};
std::atomic<long> drawingThread{0};
std::atomic<bool> ending{false};

// The bar that another thread is drawing is drawn whole first, so that the line end comes last.
void endBarLine() {
    ending.store(true);
    waitForOtherThread(drawingThread);
    const int fd = barLine.exchange(-1);
    if (fd >= 0) (void)!write(fd, "\n", 1);
}

} // namespace

std::string progressText(const RunProgress& progress) {
    const bool allDone = progress.done >= progress.total;
    const double share = allDone ? 1.0 : std::clamp(progress.share, 0.0, 1.0);
    const int filled = std::min(static_cast<int>(std::floor(share * kBarWidth)),
                                allDone ? kBarWidth : kBarWidth - 1);
    const int percent = std::min(static_cast<int>(std::floor(share * 100)), allDone ? 100 : 99);
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(filled), '#')
        .append(static_cast<std::size_t>(kBarWidth - filled), '-');
    text += "] " + std::to_string(progress.done) + " of " + std::to_string(progress.total) +
            " done, " + std::to_string(percent) + " %";
    if (progress.secondsLeft >= 0 && !allDone)
        text += ", about " + timeText(progress.secondsLeft) + " left";
    return text;
}

ProgressDisplay::ProgressDisplay(std::FILE* stream, bool terminal, bool quiet,
                                 std::size_t recordings)
    : stream_(stream), terminal_(terminal), quiet_(quiet), recordings_(recordings) {
    if (terminal_ && !quiet_) addEndingSignalAction(endBarLine);
}

void ProgressDisplay::show(const RunProgress& progress) {
    if (quiet_ || !terminal_) return;
    const std::string text = "\r\033[K" + progressText(progress);
    drawingThread = signalSafeThreadId();
    // A signal that has begun to end the process has ended the bar's line: nothing follows it.
    if (!ending.load()) {
        // Told before it is drawn: a signal that comes once it shows must end its line.
        barLine = fileno(stream_);
        shown_ = true;
        std::fputs(text.c_str(), stream_);
        std::fflush(stream_);
    }
    drawingThread = 0;
}

void ProgressDisplay::finished(const RunProgress& progress, const std::string& name,
                               const std::string& summary) {
    if (quiet_ || terminal_ || recordings_ < 2) return;
    std::fprintf(stream_, "tulma-decode: [%zu/%zu] %s: %s\n", progress.done, progress.total,
                 name.c_str(), summary.c_str());
    std::fflush(stream_);
}

void ProgressDisplay::forget() {
    barLine = -1;
    shown_ = false;
}

void ProgressDisplay::clear() {
    if (!shown_) return;
    forget();
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
}

void ProgressDisplay::end() {
    if (!shown_) return;
    forget();
    std::fputc('\n', stream_);
    std::fflush(stream_);
}

} // namespace decode

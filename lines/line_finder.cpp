#include "lines/line_finder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "apt/apt_format.h"
#include "lines/line_fit.h"
#include "threads/thread_team.h"

namespace lines {

namespace {

constexpr long kPiece = 1 << 16;   // pixels taken in at a time, whatever the chunk
constexpr long kHeldStretches = 5; // stretches held back while no sync is found (10 minutes)
constexpr long kNoiseLines = 16;   // lines either side whose noise sets a line's smoothing
constexpr double kMargin = 128;    // pixels kept before the next line's sync

// Where the noise of a line is measured from: its second space ends this many words after
// its sync starts.
constexpr int kNoiseWords = apt::kChannelB.space + apt::kSpaceWords;

template <typename T>
std::span<const T> around(const std::vector<T>& values, long index, long reach) {
    long from = std::max(0L, index - reach),
         to = std::min(static_cast<long>(values.size()), index + reach + 1);
    return std::span<const T>(values).subspan(static_cast<std::size_t>(from),
                                              static_cast<std::size_t>(to - from));
}

} // namespace

LineFinder::LineFinder(LineFinderSettings settings) : settings_(settings) {
    nextAttempt_ = settings_.period.longestStretch;
}

void LineFinder::push(std::span<const uint8_t> pixels, const LineSink& sink) {
    for (std::size_t at = 0; at < pixels.size(); at += kPiece) {
        std::span<const uint8_t> piece =
            pixels.subspan(at, std::min<std::size_t>(kPiece, pixels.size() - at));
        window_.append(piece);
        pushed_ += static_cast<long>(piece.size());
        advance(false, sink);
    }
}

LineReport LineFinder::finish(const LineSink& sink) {
    advance(true, sink);
    LineReport report = report_;
    report.pixels = pushed_;
    report.autocorrelation = autocorrelation_;
    auto fails = [&](LineFailure failure) {
        long length = std::min(window_.held(), settings_.period.longestStretch);
        report.failure = failure;
        if (failure != LineFailure::TooShort)
            report.repeat =
                findRepeat(window_.view(window_.end() - length, length), settings_.period.nominal);
        return report;
    };
    if (!tracking_) {
        double shortest = std::floor(settings_.period.nominal * settings_.period.lowest);
        if (static_cast<double>(pushed_) < 2 * shortest) return fails(LineFailure::TooShort);
        return fails(periodFound_ ? LineFailure::NoSync : LineFailure::NoPeriod);
    }
    // The straight course through every sync found, against the course first locked on, so
    // that the sums stay small on long streams.
    const SyncCourse& lock = tracking_->lock;
    double toLock = static_cast<double>(tracking_->firstLine - report.unlockedLines);
    linefit::LineSums sums;
    for (const SyncLine& l : report.syncs) {
        if (!l.found) continue;
        auto x = static_cast<double>(l.line);
        sums.add(x, l.position - lock.at(x + toLock));
    }
    double slope = sums.slope();
    double shift = sums.offset(slope);
    report.course = {lock.at(toLock) + shift, lock.period + slope};
    if (report.found < 3 || static_cast<double>(report.found) <
                                settings_.sync.leastShare * static_cast<double>(report.lines)) {
        return fails(LineFailure::NoSync);
    }
    return report;
}

void LineFinder::advance(bool finishing, const LineSink& sink) {
    if (!tracking_) {
        if ((finishing || window_.end() >= nextAttempt_) && window_.end() != lastAttempt_)
            tryToLock();
        if (!tracking_) {
            giveOutUnlocked(sink);
            return;
        }
    }
    while (lookForNextSync(finishing)) {}
    measureNoise(finishing);
    while (settleNext(finishing, sink)) {}
}

void LineFinder::tryToLock() {
    long length = std::min(window_.held(), settings_.period.longestStretch);
    long from = window_.end() - length;
    lastAttempt_ = window_.end();
    nextAttempt_ = window_.end() + settings_.period.longestStretch;
    PixelStretch stretch{window_.view(from, length), from};
    threads::ThreadTeam helpers(settings_.threads);
    auto rough = findLinePeriod(stretch.pixels, settings_.period, helpers);
    periodFound_ = rough.has_value();
    if (!rough) return;
    autocorrelation_ = rough;
    auto lock = lockOnSyncs(stretch, *rough, settings_.sync, helpers);
    if (!lock) return;
    Tracking t;
    t.lock = lock->course;
    t.correlator = makeSyncCorrelator(lock->course.period);
    // The first line wholly in the stream, or after the lines already given out.
    double begin = report_.unlockedLines > 0 ? unlockedEnd_ : 0.0;
    t.firstLine = static_cast<long>(std::ceil((begin - 0.5 - t.lock.offset) / t.lock.period));
    tracking_ = std::move(t);
}

void LineFinder::giveOutUnlocked(const LineSink& sink) {
    // Held back no further: these lines go out one period after another from the start, and
    // the syncs, once found, cut the lines after them.
    while (window_.held() > kHeldStretches * settings_.period.longestStretch) {
        double period = autocorrelation_.value_or(settings_.period.nominal);
        SyncLine none{0, unlockedEnd_, -1, false};
        giveOut(unlockedEnd_, period, none,
                wordSmoothing(std::nullopt, period / apt::kWordsPerLine), sink);
        ++report_.unlockedLines;
        unlockedEnd_ += period;
        window_.dropBefore(static_cast<long>(std::floor(unlockedEnd_ - kMargin)));
    }
}

bool LineFinder::lookForNextSync(bool finishing) {
    Tracking& t = *tracking_;
    long line = t.firstLine + static_cast<long>(t.syncs.size());
    SyncCourse course = courseNear(t.syncs, line, t.lock, settings_.reach);
    double expected = course.at(static_cast<double>(line));
    auto end = static_cast<double>(window_.end());
    if (finishing ? expected + course.period > end + 0.5
                  : expected + settings_.sync.searchRadius + t.correlator.length + 2 > end) {
        return false;
    }
    PixelStretch stream{window_.view(window_.first(), window_.held()), window_.first()};
    SyncLine seen = lookNear(t.correlator, stream, line, expected, settings_.sync);
    if (seen.found && std::abs(seen.position - expected) > settings_.sync.tolerance) {
        seen.found = false;
        seen.position = expected;
    }
    t.syncs.push_back(seen);
    t.noise.emplace_back();
    return true;
}

void LineFinder::measureNoise(bool finishing) {
    Tracking& t = *tracking_;
    PixelStretch stream{window_.view(window_.first(), window_.held()), window_.first()};
    for (; t.measured < static_cast<long>(t.syncs.size()); ++t.measured) {
        double position = t.syncs[static_cast<std::size_t>(t.measured)].position;
        if (!finishing && position + kNoiseWords * t.correlator.wordWidth + 2 >
                              static_cast<double>(window_.end()))
            break;
        t.noise[static_cast<std::size_t>(t.measured)] =
            lines::measureNoise(t.correlator, stream, position);
    }
}

void LineFinder::lookAgain(long index) {
    Tracking& t = *tracking_;
    SyncLine& sync = t.syncs[static_cast<std::size_t>(index)];
    if (sync.found) return;
    const long line = t.firstLine + index;
    const SyncCourse course = courseNear(t.syncs, line, t.lock, settings_.reach);
    const auto next = static_cast<std::size_t>(index + 1);
    const double expected = next < t.syncs.size() && t.syncs[next].found
                                ? t.syncs[next].position - course.period
                                : course.at(static_cast<double>(line));
    PixelStretch stream{window_.view(window_.first(), window_.held()), window_.first()};
    SyncLine again = lookNear(t.correlator, stream, line, expected, settings_.sync);
    if (!again.found || std::abs(again.position - expected) > settings_.sync.tolerance) return;
    sync = again;
    t.noise[static_cast<std::size_t>(index)] =
        lines::measureNoise(t.correlator, stream, sync.position);
}

bool LineFinder::settleNext(bool finishing, const LineSink& sink) {
    Tracking& t = *tracking_;
    long index = t.settled, known = static_cast<long>(t.syncs.size());
    if (index >= known) return false;
    if (!finishing &&
        (known < index + 1 + settings_.reach.lines || t.measured < index + 1 + kNoiseLines))
        return false;
    // A sync that was not found where the syncs before it led is looked for once more, before
    // its noise counts for a line's smoothing: where the clock drifts, the course that the
    // syncs were locked on bends away from the first lines of its stretch by more than the
    // tolerance. The lines before the first sync found are taken from it back, each a period
    // before the one after it; the others where the course through the syncs on both sides
    // puts them.
    if (t.relooked == 0) {
        long firstFound = 0;
        while (firstFound < known && !t.syncs[static_cast<std::size_t>(firstFound)].found)
            ++firstFound;
        if (firstFound < known) {
            for (long again = firstFound - 1; again >= 0; --again) lookAgain(again);
            t.relooked = firstFound;
        }
    }
    for (; t.relooked < std::min(index + kNoiseLines + 1, t.measured); ++t.relooked)
        lookAgain(t.relooked);
    long line = t.firstLine + index;
    SyncCourse course = courseNear(t.syncs, line, t.lock, settings_.reach);

    // A sync found too far from the course is not this line's; the same goes for the
    // neighbours that straighten it.
    auto onCourse = [&](SyncLine l) {
        if (l.found && std::abs(l.position - course.at(static_cast<double>(l.line))) >
                           settings_.sync.tolerance)
            l.found = false;
        if (!l.found) l.position = course.at(static_cast<double>(l.line));
        return l;
    };
    std::span<const SyncLine> near = around(t.syncs, index, 1);
    std::array<SyncLine, 3> checked{};
    std::transform(near.begin(), near.end(), checked.begin(), onCourse);
    std::size_t own = static_cast<std::size_t>(index - (near.data() - t.syncs.data()));
    double start =
        straightStart(std::span<const SyncLine>(checked.data(), near.size()), own, course);
    if (finishing && start + course.period > static_cast<double>(window_.end()) + 0.5) {
        // The rest of the stream is less than a line.
        t.syncs.resize(static_cast<std::size_t>(index));
        t.noise.resize(static_cast<std::size_t>(index));
        t.measured = std::min(t.measured, index);
        return false;
    }
    SyncLine& sync = t.syncs[static_cast<std::size_t>(index)];
    sync = checked[own];

    double smoothing = 0;
    if (settings_.layout == LineLayout::AptWords) {
        smoothing = wordSmoothing(relativeNoise(around(t.noise, index, kNoiseLines)),
                                  course.period / apt::kWordsPerLine);
    }
    giveOut(start, course.period, sync, smoothing, sink);
    ++t.settled;
    // What the lines still to come need lies after the next one's sync.
    double next = index + 1 < known ? t.syncs[static_cast<std::size_t>(index + 1)].position
                                    : start + course.period;
    if (!finishing) window_.dropBefore(static_cast<long>(std::floor(next - kMargin)));
    return true;
}

int LineFinder::lineWidth(double period) {
    if (report_.width == 0) {
        report_.width = settings_.layout == LineLayout::AptWords
                            ? apt::kWordsPerLine
                            : std::max(1, static_cast<int>(std::lround(period)));
    }
    return report_.width;
}

void LineFinder::giveOut(double start, double period, const SyncLine& sync, double smoothing,
                         const LineSink& sink) {
    int width = lineWidth(period);
    double step = period / width;
    // The kernel is made again only when the noise or the period has moved noticeably.
    // Only a clean stream is sharpened: on a noisy one it would lift the noise.
    constexpr double kCleanSmoothing = 0.1; // pixels
    double sharpening = smoothing < kCleanSmoothing ? settings_.sharpening : 0.0;
    if (kernel_.taps == 0 || std::abs(kernel_.smoothing - smoothing) > 0.05 ||
        std::abs(kernel_.step - step) > 0.01 || kernel_.sharpening != sharpening) {
        kernel_ = makeWordKernel(step, smoothing, sharpening);
    }
    values_.resize(static_cast<std::size_t>(width));
    PixelSpan span = pixelsWeighed(kernel_, start, step, width);
    // At the ends of the stream each place outside it takes the nearest pixel.
    PixelStretch stream = window_.stretch(span.from, span.to, window_.end(), padded_);
    resampleLine(kernel_, stream, start, step, values_);
    FoundLine line{report_.lines, start, sync, values_};
    line.sync.line = report_.lines;
    report_.syncs.push_back(line.sync);
    ++report_.lines;
    if (line.sync.found) ++report_.found;
    sink(line);
}

} // namespace lines

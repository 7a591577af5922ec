#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "lines/line_period.h"
#include "lines/noise_measure.h"
#include "lines/straightening.h"
#include "lines/stream_window.h"
#include "lines/sync_lock.h"
#include "lines/sync_search.h"
#include "lines/word_resampler.h"

namespace lines {

// The line finder: tulma's pixels go in as they come, in chunks of any size, and the lines of
// the picture come out, each cut at its sync, as soon as the syncs around it are known. It
// holds a bounded stretch of the stream (a few lines, and at the start the stretch it finds
// the line period in) and a record of a few dozen bytes a line.
//
// It first finds the line period by autocorrelation and the straight course of the syncs in
// the first 120 lines (or in each following 120 until they show one), then follows the syncs
// line by line: each is looked for where the syncs before it lead (one not found there is
// looked for again where the syncs on both sides, or the sync after it, put it), and each line
// is cut where its own and its neighbours' syncs put it along the course of the syncs within
// 32 lines either side. So a clock that drifts is followed, and so is a step of a sample or two.

// What each line becomes: the pixels of the stream, as many as the period found at the start
// (rounded), or the 2080 words of an APT line, smoothed to suit the noise measured near it.
enum class LineLayout { StreamPixels, AptWords };

struct LineFinderSettings {
    LineLayout layout = LineLayout::AptWords;
    PeriodSearch period;
    SyncSearch sync;
    CourseReach reach;
    double sharpening = 0; // of the words of a clean stream (WordKernel::sharpening)
    // Threads that share the line period's search and the lock on the first syncs (the lines
    // found are the same with any number).
    unsigned threads = 1;
};

struct FoundLine {
    long number = 0;  // 0 for the first line given out
    double start = 0; // where it was cut, in pixels from the start of the stream
    SyncLine sync;    // its sync as found, or where the course put it
    std::span<const uint8_t> values;
};

using LineSink = std::function<void(const FoundLine&)>;

enum class LineFailure {
    None,
    TooShort, // fewer pixels than two lines of the shortest period looked for
    NoPeriod, // the stream does not repeat near the nominal line period
    NoSync,   // too few lines show a sync that agrees with the others
};

struct LineReport {
    LineFailure failure = LineFailure::None;
    long pixels = 0; // pushed in all
    std::optional<double>
        autocorrelation; // line period of the stretch the syncs were found in (or last tried)
    SyncCourse
        course; // the straight course through every sync found; line 0 is the first line given out
    long lines = 0;         // given out
    long found = 0;         // of them, with their sync found
    long unlockedLines = 0; // given out before any sync was found, cut one period after another
    int width = 0;          // values per line
    std::vector<SyncLine> syncs;  // of every line given out, in order
    std::optional<Repeat> repeat; // without a period or a sync: where the stream repeats instead
};

class LineFinder {
public:
    explicit LineFinder(LineFinderSettings settings = {});

    void push(std::span<const uint8_t> pixels, const LineSink& sink);
    // The lines still held, and what was found. Lines given out before a failure are still
    // lines of the stream, but no straight picture.
    LineReport finish(const LineSink& sink);

    // Pixels of the stream held now: the bound on the finder's memory.
    long held() const { return window_.held(); }

private:
    struct Tracking {
        SyncCourse lock; // the course the syncs were first found on
        SyncCorrelator correlator;
        long firstLine = 0;          // the course's number of the first line it cuts
        std::vector<SyncLine> syncs; // every line looked at, on the course's numbering
        std::vector<LineNoise> noise;
        long measured = 0; // lines of `syncs` whose noise is measured
        long settled = 0;  // lines of `syncs` given out
        long relooked = 0; // lines of `syncs` whose sync, where not found, was looked for again
    };

    void advance(bool finishing, const LineSink& sink);
    void tryToLock();
    void giveOutUnlocked(const LineSink& sink);
    bool lookForNextSync(bool finishing);
    void measureNoise(bool finishing);
    void lookAgain(long index);
    bool settleNext(bool finishing, const LineSink& sink);
    void giveOut(double start, double period, const SyncLine& sync, double smoothing,
                 const LineSink& sink);
    int lineWidth(double period);

    LineFinderSettings settings_;
    StreamWindow window_;
    long pushed_ = 0;
    long nextAttempt_ = 0;     // window end at which the syncs are next looked for, before the lock
    long lastAttempt_ = -1;    // window end at the last look
    bool periodFound_ = false; // at the last look
    std::optional<double> autocorrelation_;
    double unlockedEnd_ = 0; // where the lines given out before the lock end
    std::optional<Tracking> tracking_;
    WordKernel kernel_;
    std::vector<uint8_t> values_, padded_;
    LineReport report_;
};

} // namespace lines

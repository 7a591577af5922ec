#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "decode/parallel_decode.h"

namespace decode {

// What tulma-decode shows on standard error while it works. On a terminal: a bar of the
// recordings done of all, the share of the work done and the time left, redrawn in place and
// cleared before anything else is printed; its last, "30 of 30 done, 100 %", ends its line.
// A signal that ends the run (addEndingSignalAction) ends the bar's line first.
// Elsewhere, with more than one recording: one line per recording finished. With --quiet:
// nothing.
class ProgressDisplay {
public:
    ProgressDisplay(std::FILE* stream, bool terminal, bool quiet, std::size_t recordings);
    ~ProgressDisplay() { clear(); }

    void show(const RunProgress& progress);
    // A recording has been decoded: "tulma-decode: [3/64] pass.wav: 2080 x 1795, ...".
    void finished(const RunProgress& progress, const std::string& name, const std::string& summary);
    // Takes the bar away, so that other text may be printed.
    void clear();
    // Leaves the bar as it stands and ends its line: the run is over.
    void end();

private:
    void forget();

    std::FILE* stream_;
    bool terminal_;
    bool quiet_;
    std::size_t recordings_;
    bool shown_ = false;
};

// "[##########----------] 12 of 64 done, 19 %, about 1 min 20 s left". Until every recording is
// done, the bar is not full and the share stays below 100 %.
std::string progressText(const RunProgress& progress);

} // namespace decode

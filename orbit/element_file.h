#pragma once

#include "orbit/element_set.h"
#include "orbit/orbit_error.h"
#include "result/result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Files of element sets: two- or three-line sets, any number of satellites and epochs (as the
// archives of elements hold them), and the choice of the set that serves a pass.
namespace orbit {

// Every set of the text, in its order. Blank lines are skipped; a line that starts with 1 or 2
// and a space is an element line, any other line the title of the set that follows. A line of
// the wrong length, a checksum that does not add up, a field that is no number, or a line 1
// without its line 2 fails the whole text, naming the line.
tulma::Result<std::vector<ElementSet>, OrbitError> parseElementSets(std::string_view text);
tulma::Result<std::vector<ElementSet>, OrbitError>
readElementSets(const std::filesystem::path& path);

// A set's epoch further than this from the pass earns a warning; further than the refusal, an
// error (SGP4's predictions drift by kilometres a day from elements weeks old).
inline constexpr double kStaleElementDays = 14;
inline constexpr double kRefusedElementDays = 365;

struct ChosenElementSet {
    ElementSet set;
    double daysFromEpoch = 0; // the pass's time less the set's epoch
    bool stale = false;       // more than kStaleElementDays either way
};

// The set of the satellite (by its catalogue number) whose epoch is nearest the time.
tulma::Result<ChosenElementSet, OrbitError> nearestElementSet(const std::vector<ElementSet>& sets,
                                                              int catalogNumber, UtcTime when);

// "the elements of 2023-03-21T12:00:00Z (line 7), 4.5 days before the pass", for the report
// and, when the set is stale, its warning.
std::string describeElementChoice(const ChosenElementSet& chosen);

} // namespace orbit

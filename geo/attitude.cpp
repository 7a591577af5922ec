#include "geo/attitude.h"

#include <array>

namespace geo {
namespace {

// The figures one open APT decoder applies to these satellites (as the project's gathered facts
// record them); better figures are a new row.
constexpr std::string_view kPeerFit = "as one open APT decoder applies them";
constexpr std::array<AttitudeRow, 3> kRows{{
    {15, {-3.45, 0.0, 0.0, -1.0}, kPeerFit},
    {18, {-2.3, -2.0, -0.1, -1.0}, kPeerFit},
    {19, {-0.5, 0.0, -0.01, -1.0}, kPeerFit},
}};

} // namespace

std::optional<AttitudeRow> attitudeOf(int satellite) {
    for (const AttitudeRow& row : kRows) {
        if (row.satellite == satellite) return row;
    }
    return std::nullopt;
}

} // namespace geo

#include "pass/name_time.h"

#include <array>
#include <cctype>

namespace pass {

namespace {

// A pattern of a name: '#' is a digit, anything else itself (letters in either case). The
// fields say where the date and time's digits are in it.
struct NamePattern {
    std::string_view program;
    std::string_view layout;
    std::size_t year, month, day, hour, minute, second; // offsets in the layout
    bool localTime;
    bool millisecondsMayFollow = false; // "-mmm" after the seconds
};

// SDR#'s names carry a Z, its own mark of UTC. GQRX writes UTC (as the decoders that read its
// names document it). SatDump's recordings are named in UTC, as its processing folders are.
// raspberry-noaa names its recordings with the date command's local time (its scheduled jobs
// list NOAA-18-20231015-131302 for 13:13 CEST, 11:13 UTC). The bare digits of a timestamp say
// nothing of their zone, so they are taken as local time and need the offset.
constexpr std::array<NamePattern, 6> kPatterns = {{
    {"SDR#", "SDRSharp_########_######Z", 9, 13, 15, 18, 20, 22, false},
    {"GQRX", "gqrx_########_######", 5, 9, 11, 14, 16, 18, false},
    {"SatDump", "####-##-##_##-##-##", 0, 5, 8, 11, 14, 17, false, true},
    {"raspberry-noaa", "NOAA##-########-######", 7, 11, 13, 16, 18, 20, true},
    {"raspberry-noaa", "NOAA-##-########-######", 8, 12, 14, 17, 19, 21, true},
    {"a timestamp", "##############", 0, 4, 6, 8, 10, 12, true},
}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool matchesAt(std::string_view name, std::size_t at, std::string_view layout) {
    if (at + layout.size() > name.size()) return false;
    for (std::size_t k = 0; k < layout.size(); ++k) {
        const char c = name[at + k];
        const char want = layout[k];
        if (want == '#') {
            if (!isDigit(c)) return false;
        } else if (std::tolower(static_cast<unsigned char>(c)) !=
                   std::tolower(static_cast<unsigned char>(want))) {
            return false;
        }
    }
    // Digits at either edge must not run on into other digits.
    if (layout.front() == '#' && at > 0 && isDigit(name[at - 1])) return false;
    const std::size_t end = at + layout.size();
    if (layout.back() == '#' && end < name.size() && isDigit(name[end])) return false;
    return true;
}

int digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t k = 0; k < count; ++k) value = value * 10 + (text[at + k] - '0');
    return value;
}

} // namespace

std::optional<NameTime> timeOfRecordingName(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string_view name =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    for (const NamePattern& pattern : kPatterns) {
        for (std::size_t at = 0; at < name.size(); ++at) {
            if (!matchesAt(name, at, pattern.layout)) continue;
            const std::string_view part = name.substr(at, pattern.layout.size());
            orbit::CivilTime civil{
                digits(part, pattern.year, 4),   digits(part, pattern.month, 2),
                digits(part, pattern.day, 2),    digits(part, pattern.hour, 2),
                digits(part, pattern.minute, 2), double(digits(part, pattern.second, 2))};
            if (!orbit::isValidCivilTime(civil) || civil.second >= 60) continue;
            std::size_t length = pattern.layout.size();
            if (pattern.millisecondsMayFollow && matchesAt(name, at + length, "-###")) {
                civil.second += digits(name, at + length + 1, 3) / 1000.0;
                length += 4;
            }
            return NameTime{civil, pattern.program, pattern.localTime,
                            std::string(name.substr(at, length))};
        }
    }
    return std::nullopt;
}

} // namespace pass

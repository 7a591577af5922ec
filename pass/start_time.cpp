/*
 * Works out when a recording began and words the evidence for it, and parses the UTC offset and
 * start time a user may type. passStartTime tries its sources in a fixed order and returns at the
 * first that answers, or at a local time in the name that lacks its offset. Local clock readings
 * become UTC by subtracting the offset in seconds, and the detail text records which source and
 * offset were used.
 */
#include "pass/start_time.h"

#include "pass/name_time.h"
#include "pass/wav_time.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace pass {

namespace {

constexpr double kLargestOffsetHours = 14;

// The sign is split off first, so the division and remainder work on a positive count: -12600 s is
// 210 minutes, written UTC-03:30.
std::string offsetText(double seconds) {
    const long minutes = std::lround(std::fabs(seconds) / 60);
    char text[48];
    std::snprintf(text, sizeof text, "UTC%c%02ld:%02ld", seconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

// The fraction of a second is cut off, not rounded, so 59.9 shows as 59 and not as 60.
std::string civilText(const orbit::CivilTime& civil) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", civil.year, civil.month,
                  civil.day, civil.hour, civil.minute, static_cast<int>(civil.second));
    return text;
}

// A time written in a zone the file does not state: local time at the offset when one is
// given, else UTC, as the detail says.
StartTime unstatedZone(const orbit::CivilTime& civil, TimeSource source, const char* what,
                       const std::optional<double>& offset) {
    StartTime start;
    start.source = source;
    // With an offset of +02:00, 7200 s, a reading of 17:30:00 becomes 15:30:00 UTC.
    start.utc = orbit::utcOfCivil(civil) + -offset.value_or(0);
    start.detail =
        std::string(what) + " " + civilText(civil) +
        (offset ? ", local time at " + offsetText(*offset) : ", its zone unstated, taken as UTC");
    return start;
}

} // namespace

tulma::Result<double, PassError> parseUtcOffset(std::string_view text) {
    const auto bad = [&] {
        // The tools quote the value in front of this; the reason does not repeat it.
        return tulma::fail(PassError{PassErrorKind::BadUtcOffset,
                                     "no offset from UTC; write it as +02:00, -5 or +0530 (local "
                                     "time less UTC, within 14 hours)"});
    };
    std::string_view rest = text;
    // The sign is applied only at the end, so the minutes count in the same direction as the
    // hours: -5:30 is -19800 s.
    double sign = 1;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        sign = rest.front() == '-' ? -1 : 1;
        rest.remove_prefix(1);
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t hourDigits = 0;
    while (hourDigits < rest.size() && digit(rest[hourDigits])) ++hourDigits;
    int hours = 0, minutes = 0;
    if (hourDigits == 0) return bad();
    // Four digits count as hhmm only when nothing follows them; "0530:00" and the three digits of
    // "530" end in the refusal below.
    if (hourDigits == 4 && rest.size() == 4) { // +0530
        hours = (rest[0] - '0') * 10 + (rest[1] - '0');
        minutes = (rest[2] - '0') * 10 + (rest[3] - '0');
    } else if (hourDigits <= 2) {
        for (std::size_t k = 0; k < hourDigits; ++k) hours = hours * 10 + (rest[k] - '0');
        rest.remove_prefix(hourDigits);
        if (!rest.empty()) {
            // After one or two hour digits comes either nothing or exactly a colon and two digits,
            // so "5:3" and "05:30Z" are refused.
            if (rest.size() != 3 || rest[0] != ':' || !digit(rest[1]) || !digit(rest[2])) {
                return bad();
            }
            minutes = (rest[1] - '0') * 10 + (rest[2] - '0');
        }
    } else {
        return bad();
    }
    const double seconds = hours * 3600.0 + minutes * 60.0;
    // The minutes need their own test: 5:75 would come to 22500 s, well under the limit of 50400
    // s. The limit itself passes, so 14:00 is accepted and 14:01 is not.
    if (minutes > 59 || seconds > kLargestOffsetHours * 3600) return bad();
    return sign * seconds;
}

tulma::Result<orbit::UtcTime, PassError> parseStartTime(std::string_view text) {
    if (const auto time = orbit::parseIsoTime(text)) return *time;
    return tulma::fail(PassError{PassErrorKind::BadStartTime,
                                 "no time; write it as 2021-03-12T15:30:00Z (UTC) or with its "
                                 "offset, 2021-03-12T17:30:00+02:00"});
}

tulma::Result<StartTime, PassError> passStartTime(const StartTimeQuestion& question) {
    // Neither the name nor the file is looked at in this case, so a given time also serves
    // standard input.
    if (question.given) {
        return StartTime{*question.given, TimeSource::Given, "given", false};
    }
    const std::string name = question.recording.filename().string();
    if (const auto fromName = timeOfRecordingName(name)) {
        StartTime start;
        start.source = TimeSource::FileName;
        if (!fromName->localTime) {
            start.utc = orbit::utcOfCivil(fromName->civil);
            start.detail =
                std::string(fromName->program) + " name \"" + fromName->matched + "\", UTC";
            return start;
        }
        // The search stops here instead of falling through to the chunks or the modification time;
        // the separate error kind lets the caller tell a missing offset from a missing time.
        if (!question.utcOffsetSeconds) {
            return tulma::fail(PassError{PassErrorKind::NeedsUtcOffset,
                                         "the time \"" + fromName->matched + "\" in the name is " +
                                             (fromName->program == "a timestamp"
                                                  ? std::string("a timestamp of no stated "
                                                                "zone, taken as")
                                                  : std::string(fromName->program) + "'s") +
                                             " local time: its offset from UTC is needed"});
        }
        start.utc = orbit::utcOfCivil(fromName->civil) + -*question.utcOffsetSeconds;
        start.detail = std::string(fromName->program) + " name \"" + fromName->matched +
                       "\", local time at " + offsetText(*question.utcOffsetSeconds);
        return start;
    }
    if (question.recording.empty()) {
        return tulma::fail(PassError{PassErrorKind::NoStartTime,
                                     "a recording from standard input tells no start time"});
    }
    // A file that is no WAV leaves both fields empty, and the search goes on to the modification
    // time.
    const WavTimes chunks = wavTimesOfFile(question.recording);
    if (chunks.bextOrigination) {
        return unstatedZone(*chunks.bextOrigination, TimeSource::BextOrigination,
                            "bext origination", question.utcOffsetSeconds);
    }
    if (chunks.infoCreation) {
        return unstatedZone(*chunks.infoCreation, TimeSource::InfoCreation, "INFO ICRD",
                            question.utcOffsetSeconds);
    }
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(question.recording, error);
    if (error) {
        return tulma::fail(PassError{PassErrorKind::NoStartTime,
                                     "nothing tells when the recording began: no known time in "
                                     "its name or chunks, and no modification time"});
    }
    // The epoch of file_clock is left open by the standard, so the time is moved to the system
    // clock, which counts from 1970, before its seconds are taken.
    const auto sinceEpoch = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    const orbit::UtcTime end{std::chrono::duration<double>(sinceEpoch).count()};
    StartTime start;
    start.source = TimeSource::ModificationTime;
    // The last write is taken as the end of the recording: modified at 15:45:00 with a length of
    // 900 s gives 15:30:00. A later edit moves that time, hence the guess flag.
    start.utc = end + -question.durationSeconds;
    start.guess = true;
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", question.durationSeconds);
    start.detail = "the file's modification time " + orbit::isoText(end) + " less its length of " +
                   length + " s";
    return start;
}

std::string describeStartTime(const StartTime& start) {
    return orbit::isoText(start.utc, 3) + " (" + (start.guess ? "a guess: " : "") + start.detail +
           ")";
}

} // namespace pass

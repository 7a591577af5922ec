#include "orbit/element_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace orbit {

namespace {

// The column cuts rely on this exact length, which checkLine tests first. The last character is
// the checksum itself, so checksumOf sums the 68 before it.
constexpr std::size_t kLineLength = 69;

OrbitError lineError(int lineNumber, const std::string& what) {
    return OrbitError{OrbitErrorKind::MalformedLine,
                      "line " + std::to_string(lineNumber) + ": " + what};
}

// The result is a view into the caller's text and must not outlive it. A carriage return is taken
// off the end only.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Columns first..last, counted from 1 as the element sets' layout counts them.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    return line.substr(first - 1, last - first + 1);
}

// Rewrites the field into a local buffer and converts that, so "-.00073" is read as "-0.00073".
// Unlike integerOf, it gives no value for a blank field.
std::optional<double> numberOf(std::string_view field) {
    field = trimmed(field);
    if (field.empty()) return std::nullopt;
    if (field.front() == '+') field.remove_prefix(1);
    // A leading "." or "-." is a number here, which from_chars wants as "0." or "-0.".
    char text[40];
    std::size_t length = 0;
    // Keeps room for the zero that may be added, so the copy below cannot run past the buffer; 38
    // characters are the most it takes.
    if (field.size() + 2 > sizeof text) return std::nullopt;
    if (field.front() == '-') {
        text[length++] = '-';
        field.remove_prefix(1);
    }
    if (!field.empty() && field.front() == '.') text[length++] = '0';
    for (char c : field) text[length++] = c;
    double value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    // The conversion must use up the whole text: "12 4" stops at the blank and is refused instead
    // of being read as 12.
    if (error != std::errc() || end != text + length) return std::nullopt;
    return value;
}

std::optional<int> integerOf(std::string_view field) {
    field = trimmed(field);
    if (field.empty()) return 0; // an element number or revolution count may be left blank
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// " 28098-4" is 0.28098e-4, "-11606-4" is -0.11606e-4: a mantissa with its decimal point
// assumed before it, and a signed exponent of one digit.
std::optional<double> assumedDecimalOf(std::string_view field) {
    field = trimmed(field);
    // The shortest field is one digit with its exponent: "5-3" is 0.5e-3.
    if (field.size() < 3) return std::nullopt;
    const char exponentSign = field[field.size() - 2];
    const char exponentDigit = field.back();
    if ((exponentSign != '-' && exponentSign != '+') || exponentDigit < '0' ||
        exponentDigit > '9') {
        return std::nullopt;
    }
    std::string_view mantissa = field.substr(0, field.size() - 2);
    double sign = 1;
    // The length test above leaves at least one character here. That one may be a bare sign, as in
    // "+-4", which the emptiness test after this block refuses.
    if (mantissa.front() == '-' || mantissa.front() == '+') {
        sign = mantissa.front() == '-' ? -1 : 1;
        mantissa.remove_prefix(1);
    }
    if (mantissa.empty()) return std::nullopt;
    // Only digits may follow the assumed decimal point, so a second point or a blank inside the
    // mantissa gives no value.
    for (char c : mantissa) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const auto digits = numberOf("0." + std::string(mantissa));
    if (!digits) return std::nullopt;
    const int exponent = (exponentSign == '-' ? -1 : 1) * (exponentDigit - '0');
    // For "-11606-4" the sign is -1, the digits are 0.11606 and the exponent is -4, which makes
    // -0.000011606.
    return sign * *digits * std::pow(10.0, exponent);
}

// Digits count as their value, a minus sign as 1 and other characters as nothing; the last digit
// of the sum is the checksum. "1 25-4" would sum to 1 + 2 + 5 + 1 + 4 = 13 and give 3.
int checksumOf(std::string_view line) {
    int sum = 0;
    for (char c : line.substr(0, kLineLength - 1)) {
        if (c >= '0' && c <= '9') sum += c - '0';
        if (c == '-') sum += 1;
    }
    return sum % 10;
}

tulma::Result<void, OrbitError> checkLine(std::string_view line, char number, int lineNumber) {
    // The length is tested first because the tests below index the first two characters and the
    // last one.
    if (line.size() != kLineLength) {
        return tulma::fail(lineError(lineNumber, "an element line has 69 characters, this one " +
                                                     std::to_string(line.size())));
    }
    if (line[0] != number || line[1] != ' ') {
        return tulma::fail(lineError(lineNumber, std::string("line ") + number +
                                                     " of an element set was expected"));
    }
    const char stated = line[kLineLength - 1];
    if (stated < '0' || stated > '9') {
        return tulma::fail(lineError(lineNumber, "the checksum (column 69) is no digit"));
    }
    const int computed = checksumOf(line);
    if (stated - '0' != computed) {
        return tulma::fail(lineError(lineNumber, "wrong checksum: the line says " +
                                                     std::string(1, stated) + ", its digits make " +
                                                     std::to_string(computed)));
    }
    return {};
}

// Reads the fields of one line and remembers the first failure. A field that fails reads as 0, so
// the caller can read a whole line in sequence and test error once, but must do so before relying
// on the values.
struct FieldReader {
    std::string_view line;
    int lineNumber;
    std::optional<OrbitError> error;

    double number(std::size_t first, std::size_t last, const char* name) {
        return take(numberOf(columns(line, first, last)), first, last, name);
    }
    double assumedDecimal(std::size_t first, std::size_t last, const char* name) {
        return take(assumedDecimalOf(columns(line, first, last)), first, last, name);
    }
    int integer(std::size_t first, std::size_t last, const char* name) {
        const auto value = integerOf(columns(line, first, last));
        // A failed integer goes to take as an empty double, which records the error and comes back
        // as 0.
        return value ? *value : static_cast<int>(take(std::optional<double>{}, first, last, name));
    }
    double take(std::optional<double> value, std::size_t first, std::size_t last,
                const char* name) {
        // Later failures leave the first error in place, so the message names the first bad field
        // in reading order.
        if (!value && !error) {
            error = lineError(lineNumber, std::string("the ") + name + " (columns " +
                                              std::to_string(first) + "-" + std::to_string(last) +
                                              ") is no number: \"" +
                                              std::string(columns(line, first, last)) + "\"");
        }
        return value.value_or(0);
    }
};

tulma::Result<ElementSet, OrbitError> elementSetOf(std::string_view name, std::string_view line1,
                                                   int line1Number, std::string_view line2,
                                                   int line2Number) {
    if (auto checked = checkLine(line1, '1', line1Number); !checked) {
        return tulma::fail(checked.error());
    }
    if (auto checked = checkLine(line2, '2', line2Number); !checked) {
        return tulma::fail(checked.error());
    }
    ElementSet set;
    set.name = std::string(trimmed(name));
    set.firstLine = name.empty() ? line1Number : line1Number - 1;

    FieldReader first{line1, line1Number, std::nullopt};
    set.catalogNumber = first.integer(3, 7, "catalogue number");
    // Index 7 is column 8, since columns counts from 1.
    set.classification = line1[7];
    set.designator = std::string(trimmed(columns(line1, 10, 17)));
    const int twoDigitYear = first.integer(19, 20, "epoch year");
    const double epochDay = first.number(21, 32, "epoch day");
    set.meanMotionDot = first.number(34, 43, "mean motion's first derivative");
    set.meanMotionDotDot = first.assumedDecimal(45, 52, "mean motion's second derivative");
    set.bstar = first.assumedDecimal(54, 61, "drag term (B*)");
    set.elementNumber = first.integer(65, 68, "element set number");
    // Must come before the range test: an unreadable epoch day reads as 0 and would be reported as
    // out of range instead.
    if (first.error) return tulma::fail(*first.error);
    // The day counts from 1 and carries the time as its fraction, so 366.99 is still within day
    // 366 and the upper bound is exclusive.
    if (epochDay < 1 || epochDay >= 367) {
        return tulma::fail(lineError(line1Number, "the epoch's day of the year is not 1 to 366"));
    }
    // Two-digit years: 57 to 99 are the 1900s, the first satellite having flown in 1957.
    set.epoch =
        utcOfDayOfYear(twoDigitYear < 57 ? 2000 + twoDigitYear : 1900 + twoDigitYear, epochDay);

    FieldReader second{line2, line2Number, std::nullopt};
    const int catalogNumber2 = second.integer(3, 7, "catalogue number");
    set.inclinationDeg = second.number(9, 16, "inclination");
    set.rightAscensionDeg = second.number(18, 25, "right ascension of the node");
    const auto eccentricityDigits = columns(line2, 27, 33);
    // The field has an assumed leading decimal point: "0007417" is 0.0007417. The digit test keeps
    // a sign, a point or an inner blank from being joined to the "0." put before it.
    set.eccentricity = second.take(trimmed(eccentricityDigits).find_first_not_of("0123456789") ==
                                           std::string_view::npos
                                       ? numberOf("0." + std::string(trimmed(eccentricityDigits)))
                                       : std::nullopt,
                                   27, 33, "eccentricity");
    set.argumentOfPerigeeDeg = second.number(35, 42, "argument of perigee");
    set.meanAnomalyDeg = second.number(44, 51, "mean anomaly");
    set.meanMotionRevsPerDay = second.number(53, 63, "mean motion");
    set.revolutionNumber = second.integer(64, 68, "revolution number");
    if (second.error) return tulma::fail(*second.error);
    // Each line can pass its own checksum and still belong to another satellite, so the two
    // numbers are compared once both are known to be readable.
    if (catalogNumber2 != set.catalogNumber) {
        return tulma::fail(lineError(
            line2Number, "catalogue number " + std::to_string(catalogNumber2) +
                             " differs from its line 1's " + std::to_string(set.catalogNumber)));
    }
    return set;
}

// Looks at two characters only, so a damaged element line is still taken as one and gets its
// precise error from checkLine instead of passing for a title.
bool isElementLine(std::string_view line, char number) {
    return line.size() >= 2 && line[0] == number && line[1] == ' ';
}

} // namespace

tulma::Result<std::vector<ElementSet>, OrbitError> parseElementSets(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3); // a UTF-8 byte order mark
    std::vector<std::pair<int, std::string_view>> lines;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Without a further newline, end is npos: substr takes the rest and the next statement
        // empties text, so the last line needs no newline.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // Blank lines are dropped only after being counted, so the numbers kept match those of the
        // file.
        if (!trimmed(line).empty()) lines.emplace_back(lineNumber, line);
    }

    // A text without any lines gives an empty list, not an error.
    std::vector<ElementSet> sets;
    for (std::size_t i = 0; i < lines.size();) {
        std::string_view name;
        if (!isElementLine(lines[i].second, '1') && !isElementLine(lines[i].second, '2')) {
            name = lines[i].second;
            if (name.starts_with("0 ")) name.remove_prefix(2); // the "0 NAME" of some archives
            ++i;
            // The end test comes first, as a title may be the last line and lines[i] would then
            // not exist.
            if (i == lines.size() || !isElementLine(lines[i].second, '1')) {
                return tulma::fail(
                    lineError(i == lines.size() ? lines[i - 1].first : lines[i].first,
                              "line 1 of an element set was expected after the title \"" +
                                  std::string(trimmed(name)) + "\""));
            }
        }
        if (!isElementLine(lines[i].second, '1')) {
            return tulma::fail(lineError(lines[i].first, "line 1 of an element set was expected"));
        }
        if (i + 1 == lines.size() || !isElementLine(lines[i + 1].second, '2')) {
            return tulma::fail(lineError(lines[i].first, "line 1 of an element set has no line 2 "
                                                         "after it"));
        }
        auto set = elementSetOf(name, lines[i].second, lines[i].first, lines[i + 1].second,
                                lines[i + 1].first);
        if (!set) return tulma::fail(set.error());
        sets.push_back(std::move(*set));
        i += 2;
    }
    return sets;
}

tulma::Result<std::vector<ElementSet>, OrbitError>
readElementSets(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::error_code code;
    // Opening a directory as a stream can succeed on some platforms, so it is asked for
    // separately; the overload with an error code reports failure without throwing.
    if (!file || std::filesystem::is_directory(path, code)) {
        return tulma::fail(OrbitError{OrbitErrorKind::Unreadable, "cannot be read"});
    }
    std::ostringstream text;
    text << file.rdbuf();
    // An empty file sets the fail bit of text, not the bad bit of file, so it passes here and
    // parses to an empty list.
    if (file.bad()) return tulma::fail(OrbitError{OrbitErrorKind::Unreadable, "cannot be read"});
    // The temporary string lives until the call returns, and the sets own their strings, so no
    // view into it remains.
    return parseElementSets(text.str());
}

tulma::Result<ChosenElementSet, OrbitError> nearestElementSet(const std::vector<ElementSet>& sets,
                                                              int catalogNumber, UtcTime when) {
    const ElementSet* nearest = nullptr;
    double nearestDays = 0;
    for (const ElementSet& set : sets) {
        if (set.catalogNumber != catalogNumber) continue;
        const double days = (when - set.epoch) / 86400;
        // The comparison is strict, so of two epochs equally far away, or of duplicates, the
        // earlier in the list stays. The sign is kept in nearestDays for the wording of the
        // report.
        if (!nearest || std::fabs(days) < std::fabs(nearestDays)) {
            nearest = &set;
            nearestDays = days;
        }
    }
    if (!nearest) {
        return tulma::fail(
            OrbitError{OrbitErrorKind::NoElementSet,
                       "no element set for catalogue number " + std::to_string(catalogNumber)});
    }
    // Exactly 365 days still passes, in either direction.
    if (std::fabs(nearestDays) > kRefusedElementDays) {
        return tulma::fail(OrbitError{
            OrbitErrorKind::TooFarFromEpoch,
            "the nearest element set of catalogue number " + std::to_string(catalogNumber) +
                " (epoch " + isoText(nearest->epoch) + ") is " +
                std::to_string(static_cast<long>(std::lround(std::fabs(nearestDays)))) +
                " days from " + isoText(when) + "; elements more than " +
                std::to_string(static_cast<int>(kRefusedElementDays)) +
                " days away cannot place the satellite"});
    }
    // The chosen set is copied out, so the result does not depend on the caller's list. An offset
    // of 14.5 or -14.5 days is stale, exactly 14 is not.
    return ChosenElementSet{*nearest, nearestDays, std::fabs(nearestDays) > kStaleElementDays};
}

// The sign becomes a word: -2.5 reads "2.5 days after the pass", as the epoch is then later than
// the pass. An unknown line number, 0, is left out.
std::string describeElementChoice(const ChosenElementSet& chosen) {
    char days[32];
    std::snprintf(days, sizeof days, "%.1f", std::fabs(chosen.daysFromEpoch));
    std::string text = "the elements of " + isoText(chosen.set.epoch);
    if (chosen.set.firstLine > 0) text += " (line " + std::to_string(chosen.set.firstLine) + ")";
    text += ", ";
    text += days;
    text += chosen.daysFromEpoch >= 0 ? " days before the pass" : " days after the pass";
    return text;
}

} // namespace orbit

/*
 * Turns the record of one recording into a single line of JSON, put together as plain text.
 * jsonReportLine adds fields to an Object in the order they are to appear, and returns early for
 * failed and up-to-date recordings, so those lines carry fewer keys. Nested objects and arrays are
 * first built as complete strings and then go in through Object::raw, which takes its value as it
 * stands. Text reaches the output through jsonString and doubles through number, which keep the
 * line parseable. Nothing is kept from one call to the next.
 */
#include "decode/json_report.h"

#include <cmath>
#include <cstdio>

#include "orbit/utc_time.h"

namespace decode {

// There is no default case, so a compiler that warns about switches can point out an enumerator
// added without a word here.
const char* failureWord(FailureKind kind) {
    switch (kind) {
    case FailureKind::None: return "none";
    case FailureKind::NotAudio: return "not-audio";
    case FailureKind::Unreadable: return "unreadable";
    case FailureKind::TooShort: return "too-short";
    case FailureKind::NoSignal: return "no-signal";
    case FailureKind::Unwritable: return "unwritable";
    case FailureKind::ReplacesRecording: return "replaces-recording";
    case FailureKind::GivenTwice: return "given-twice";
    case FailureKind::SharedOutput: return "shared-output";
    case FailureKind::EmptyName: return "empty-name";
    case FailureKind::BadOption: return "bad-option";
    case FailureKind::NoProduct: return "no-product";
    case FailureKind::NoLocation: return "no-location";
    case FailureKind::NoMemory: return "no-memory";
    case FailureKind::Failed: return "failed";
    }
    // Reached only by a value that is none of the enumerators above; without it the function would
    // run off its end.
    return "failed";
}

namespace {

// The length of the UTF-8 sequence at `at`, or 0 where there is none.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail every range
    // test below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2. A stray
    // continuation byte (80 to BF) falls through to 0 as well.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    // Has to come before any following byte is read: it rejects a sequence cut off by the end of
    // the text, and lets the tests below use at + 1.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
    // For example, ED A0 80 would spell U+D800, the first surrogate.
    if (lead == 0xED && byte(at + 1) > 0x9F) return 0;
    if (lead == 0xF0 && byte(at + 1) < 0x90) return 0;
    // For example, F4 90 80 80 would spell U+110000, one past the last code point.
    if (lead == 0xF4 && byte(at + 1) > 0x8F) return 0;
    return length;
}

// JSON has no way to write NaN or infinity, so these become null. Other values keep up to ten
// significant digits without trailing zeros: 0.5 gives 0.5, and one third gives 0.3333333333.
std::string number(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// A JSON object under construction. Members appear in the order of the calls, and a name given
// twice would be written twice. Each adding call returns the object itself, so calls can be
// chained on a temporary as long as close() ends the same expression.
class Object {
public:
    Object& field(const char* name, const std::string& value) {
        return raw(name, jsonString(value));
    }
    // Needed beside the std::string overload: a string literal would otherwise convert to bool in
    // preference, and be written as true.
    Object& field(const char* name, const char* value) { return raw(name, jsonString(value)); }
    Object& field(const char* name, double value) { return raw(name, number(value)); }
    Object& field(const char* name, long value) { return raw(name, std::to_string(value)); }
    // Without its own overload an int would be ambiguous between long, double and bool.
    Object& field(const char* name, int value) { return raw(name, std::to_string(value)); }
    Object& field(const char* name, bool value) { return raw(name, value ? "true" : "false"); }
    Object& field(const char* name, const std::vector<std::string>& values) {
        std::string list = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) list += ',';
            list += jsonString(values[i]);
        }
        list += ']';
        return raw(name, list);
    }
    // The value must already be valid JSON, since only the name is quoted and escaped here.
    Object& raw(const char* name, const std::string& value) {
        // The text starts as a lone brace, so a length of 1 means no member has been added yet and
        // no comma is due.
        if (text_.size() > 1) text_ += ',';
        text_ += jsonString(name);
        text_ += ':';
        text_ += value;
        return *this;
    }
    // Closes a copy, leaving the object itself open.
    std::string close() const {
        std::string closed = text_;
        closed += '}';
        return closed;
    }

private:
    std::string text_ = "{";
};

const char* statusWord(RecordingRecord::Status status) {
    switch (status) {
    case RecordingRecord::Status::Decoded: return "decoded";
    case RecordingRecord::Status::UpToDate: return "up-to-date";
    case RecordingRecord::Status::Failed: return "failed";
    }
    return "failed";
}

// The null is bare while a name is quoted, so callers must pass the result to raw; field would
// quote it again.
std::string sensorValue(const std::optional<products::Sensor>& sensor) {
    return sensor ? jsonString(std::string(products::sensorName(*sensor))) : "null";
}

std::string levels(const products::PercentileStretch& stretch) {
    return Object().field("black", stretch.black).field("white", stretch.white).close();
}

// The channels' sensors, each channel's changes, the black body of each frame and the contrast.
void addProductFacts(Object& object, const products::ProductFacts& facts) {
    // Without frames the whole value is null; with them, either channel may still be null by
    // itself.
    object.raw("sensors", facts.framesFound ? Object()
                                                  .raw("A", sensorValue(facts.sensors[0]))
                                                  .raw("B", sensorValue(facts.sensors[1]))
                                                  .close()
                                            : "null");
    // One flat list, channel A's changes before B's. The comma depends on the text's length
    // because the inner loop restarts for B, and A may have added nothing.
    std::string changes = "[";
    for (std::size_t c = 0; c < facts.sensorChanges.size(); ++c) {
        for (const products::SensorChange& change : facts.sensorChanges[c]) {
            if (changes.size() > 1) changes += ',';
            changes += Object()
                           .field("channel", c == 0 ? "A" : "B")
                           .field("line", change.line)
                           .raw("from", sensorValue(change.from))
                           .raw("to", sensorValue(change.to))
                           .close();
        }
    }
    object.raw("sensor_changes", changes + "]");
    // A frame without a value still takes a place as null, so positions in the array match frame
    // numbers.
    std::string kelvin = "[";
    for (std::size_t f = 0; f < facts.blackBodyKelvin.size(); ++f) {
        if (f > 0) kelvin += ',';
        kelvin += facts.blackBodyKelvin[f] ? number(*facts.blackBodyKelvin[f]) : "null";
    }
    object.raw("black_body_kelvin", kelvin + "]");
    // Wedge contrast wins when both are present. Its levels are nested under A and B, while
    // percentile contrast has a single black and white pair, so a reader must look at "from"
    // first.
    if (facts.wedgeContrast) {
        object.raw("contrast", Object()
                                   .field("from", "telemetry")
                                   .field("frames", facts.wedgeFrames)
                                   .raw("A", levels((*facts.wedgeContrast)[0]))
                                   .raw("B", levels((*facts.wedgeContrast)[1]))
                                   .close());
    } else if (facts.percentileContrast) {
        object.raw("contrast", Object()
                                   .field("from", "percentiles")
                                   .field("black", facts.percentileContrast->black)
                                   .field("white", facts.percentileContrast->white)
                                   .close());
    } else {
        object.raw("contrast", "null");
    }
}

std::string passValue(const RecordingRecord::Pass& pass) {
    std::string corners = "[";
    for (std::size_t i = 0; i < pass.corners.size(); ++i) {
        if (i > 0) corners += ',';
        corners += Object()
                       .field("latitude", pass.corners[i].latitude)
                       .field("longitude", pass.corners[i].longitude)
                       .close();
    }
    return Object()
        .field("satellite_from", pass.satelliteFrom)
        .field("satellite_evidence", pass.satelliteEvidence)
        .field("start_time", orbit::isoText(pass.start, 3))
        .field("start_source", pass.startSource)
        .field("start_from", pass.startDetail)
        .field("start_guessed", pass.startGuessed)
        .field("first_line_time", orbit::isoText(pass.firstLine, 3))
        .field("direction", pass.northbound ? "northbound" : "southbound")
        .raw("corners", corners + "]")
        .close();
}

} // namespace

// Control bytes are escaped, so a newline inside a name or message cannot split the report's line.
// The loop header has no increment because a step covers one byte or a whole UTF-8 sequence.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (std::size_t length = utf8Length(text, i)) {
            // Copied whole; the continue skips the increment below, as i already stands past the
            // sequence.
            out.append(text, i, length);
            i += length;
            continue;
        } else {
            // Only one byte is passed over, so each bad byte gets its own replacement: E2 82 at
            // the end of the text gives two.
            out += "\\ufffd";
        }
        ++i;
    }
    return out + "\"";
}

std::string jsonReportLine(const RecordingRecord& record) {
    Object object;
    object.field("recording", record.recording);
    // Left out unless positive, so the key's absence means the record has no list entry number.
    if (record.listEntry > 0) object.field("list_entry", record.listEntry);
    object.field("status", statusWord(record.status));
    object.field("seconds_taken", record.elapsedSeconds);
    // A failed recording's line ends with the reason, and none of the later fields is read from
    // the record.
    if (record.status == RecordingRecord::Status::Failed) {
        object.field("error", failureWord(record.failure));
        object.field("message", record.message);
        return object.close() + "\n";
    }
    Object files;
    // Each role becomes a key; with no files the value is an empty object, not null.
    for (const auto& [role, name] : record.files) files.field(role.c_str(), name);
    object.raw("files", files.close());
    // An up-to-date recording lists its files but none of the decoding figures that follow.
    if (record.status == RecordingRecord::Status::UpToDate) return object.close() + "\n";
    object.field("format", record.format);
    object.field("channels", record.channels);
    if (!record.channelUse.empty()) object.field("channel_use", record.channelUse);
    object.field("rate", record.takenRate);
    // The key is present even without a stated rate, as null, whereas stated_by is then left out.
    object.raw("stated_rate", record.statedRate ? number(*record.statedRate) : "null");
    if (record.statedRate) object.field("stated_by", record.statedBy);
    object.field("duration", record.seconds);
    object.field("lines", record.lines);
    object.field("synced_lines", record.synced);
    object.field("sync_share", record.syncShare());
    object.field("line_period", record.linePeriod);
    object.field("implied_rate", record.impliedRate);
    object.raw("suggested", Object()
                                .field("coarse", record.suggestedCoarse)
                                .field("fine", record.suggestedFine)
                                .field("line_period", record.suggestedPeriod)
                                .close());
    if (record.streamPixels > 0) object.field("stream_pixels", record.streamPixels);
    object.field("width", record.width);
    object.field("height", record.height);
    object.raw("satellite", record.satellite ? std::to_string(*record.satellite) : "null");
    addProductFacts(object, record.productFacts);
    object.raw("pass", record.pass ? passValue(*record.pass) : "null");
    object.field("line_notes", record.lineNotes);
    object.field("product_notes", record.productNotes);
    object.field("geography_notes", record.geographyNotes);
    return object.close() + "\n";
}

} // namespace decode

// When the recording began: the given time, the patterns of receiving programs' names (UTC or
// local time with its offset), a WAV's bext and INFO chunks, and last the modification time.
#include "pass/name_time.h"
#include "pass/start_time.h"
#include "pass/wav_time.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using orbit::CivilTime;

// Each name must give its time, the program whose pattern it matched, and whether that time is
// local. The pattern alone settles the last point, and passStartTime needs an offset from UTC when
// it is local.
TEST(PassNameTime, ReadsEachReceivingProgramsPattern) {
    struct Case {
        const char* name;
        // No value means the name gives no time; program and local are then not compared.
        std::optional<CivilTime> civil;
        const char* program;
        bool local;
    };
    // The Z is part of the SDR# pattern, in either case: without it the same digits give nothing.
    // A third group after SatDump's seconds is milliseconds, so 00-250 is 0.25 s. The bare
    // timestamp takes exactly 14 digits, and a 15th refuses it. Among the impossible dates,
    // 20211312 has month 13, 20210229 falls in a common year, and 24-00-00 is past the last hour.
    // A time in a folder's name is ignored.
    const Case cases[] = {
        {"SDRSharp_20210312_153000Z_137100000Hz_AF.wav", CivilTime{2021, 3, 12, 15, 30, 0}, "SDR#",
         false},
        {"sdrsharp_20210312_153000z_137100000Hz_IQ.wav", CivilTime{2021, 3, 12, 15, 30, 0}, "SDR#",
         false},
        {"gqrx_20190825_182745_137620000.wav", CivilTime{2019, 8, 25, 18, 27, 45}, "GQRX", false},
        {"gqrx_20190825_182745_137620000_2400000_fc.raw", CivilTime{2019, 8, 25, 18, 27, 45},
         "GQRX", false},
        {"2021-03-12_15-30-00_48000SPS_137100000Hz.wav", CivilTime{2021, 3, 12, 15, 30, 0},
         "SatDump", false},
        {"2021-03-12_15-30-00-250_48000SPS_137100000Hz.s16", CivilTime{2021, 3, 12, 15, 30, 0.25},
         "SatDump", false},
        {"NOAA19-20210312-153000.wav", CivilTime{2021, 3, 12, 15, 30, 0}, "raspberry-noaa", true},
        {"NOAA-18-20231015-131302.wav", CivilTime{2023, 10, 15, 13, 13, 2}, "raspberry-noaa", true},
        {"20210312153000.wav", CivilTime{2021, 3, 12, 15, 30, 0}, "a timestamp", true},
        {"/home/sdr/2019-01-01_00-00-00/SDRSharp_20210312_153000Z_AF.wav",
         CivilTime{2021, 3, 12, 15, 30, 0}, "SDR#", false},
        // Dates and times that do not exist, digits that run on, and names of no pattern.
        {"SDRSharp_20211312_153000Z_AF.wav", std::nullopt, "", false},
        {"gqrx_20210229_120000_137620000.wav", std::nullopt, "", false},
        {"2021-03-12_24-00-00_48000SPS.wav", std::nullopt, "", false},
        {"202103121530001.wav", std::nullopt, "", false},
        {"SDRSharp_20210312_153000_AF.wav", std::nullopt, "", false},
        {"2021-03-12.wav", std::nullopt, "", false},
        {"pass.wav", std::nullopt, "", false},
        {"/home/2021-03-12_15-30-00/pass.wav", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto time = pass::timeOfRecordingName(c.name);
        ASSERT_EQ(time.has_value(), c.civil.has_value());
        if (!time) continue;
        EXPECT_EQ(time->civil, *c.civil);
        EXPECT_EQ(time->program, c.program);
        EXPECT_EQ(time->localTime, c.local);
    }
}

// The sign is optional, and the minutes may be left out or follow the hours with or without a
// colon.
TEST(PassStartTime, ReadsOffsetsFromUtc) {
    struct Case {
        const char* text;
        // Seconds to subtract from local time to reach UTC, positive east of Greenwich.
        std::optional<double> seconds;
    };
    // The sign covers the minutes too: -03:30 is -(3 * 3600 + 30 * 60) = -12600. Fourteen hours,
    // 50400 s, is the last offset accepted, and one minute more is refused. Minutes stop at 59 and
    // need both digits, and "+123" is refused because three digits do not split into two and two.
    const Case cases[] = {
        {"0", 0},
        {"+02:00", 7200},
        {"-5", -18000},
        {"+0530", 19800},
        {"-03:30", -12600},
        {"14", 50400},
        {"+14:00", 50400},
        {"15", std::nullopt},
        {"+14:01", std::nullopt},
        {"2:60", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"UTC+2", std::nullopt},
        {"1.5", std::nullopt},
        {"+02:0", std::nullopt},
        {"+123", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto offset = pass::parseUtcOffset(c.text);
        ASSERT_EQ(offset.has_value(), c.seconds.has_value());
        if (offset) {
            EXPECT_DOUBLE_EQ(*offset, *c.seconds);
        } else {
            EXPECT_EQ(offset.error().kind, pass::PassErrorKind::BadUtcOffset);
        }
    }
    const auto start = pass::parseStartTime("2021-03-12T15:30:00Z");
    ASSERT_TRUE(start.has_value());
    // 18698 days of 86400 s from 1970 to 2021-03-12, plus 55800 s for 15:30.
    EXPECT_DOUBLE_EQ(start->secondsSince1970, 1615563000);
    const auto bad = pass::parseStartTime("12 March 2021");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, pass::PassErrorKind::BadStartTime);
}

// Appends the value lowest byte first, as RIFF stores numbers, whatever the byte order of the
// machine: 0x00010001 becomes 01 00 01 00.
void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}
// Adds neither a length nor a closing zero; callers that need a terminator append it themselves.
void putText(std::vector<std::uint8_t>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
}
// Writes a chunk's header and body. The id must have four characters. The size counts the body
// alone, not the zero that pads an odd body, so a reader has to add that byte itself to find the
// next header.
void putChunk(std::vector<std::uint8_t>& bytes, const std::string& id,
              const std::vector<std::uint8_t>& body) {
    putText(bytes, id);
    put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2) bytes.push_back(0);
}

// A WAV of 16 samples with the chunks asked for, each as the formats lay them out.
std::vector<std::uint8_t> wavWith(const std::optional<std::string>& bextDate,
                                  const std::optional<std::string>& bextTime,
                                  const std::optional<std::string>& icrd) {
    // The chunks are gathered first because the RIFF header, written before them, needs their
    // total size.
    std::vector<std::uint8_t> chunks;
    std::vector<std::uint8_t> format;
    // The first and last words each pack two 16-bit fields, the lower half first: PCM and one
    // channel, then 1 byte per frame and 8 bits per sample. At those sizes the byte rate equals
    // the sample rate, hence 11025 twice.
    for (std::uint32_t v : {0x00010001u, 11025u, 11025u, 0x00080001u}) put32(format, v);
    putChunk(chunks, "fmt ", format);
    putChunk(chunks, "junk", std::vector<std::uint8_t>(7, 0)); // odd: padded to 8
    if (icrd) {
        std::vector<std::uint8_t> list;
        putText(list, "INFO");
        // Five bytes, so padded: the reader must step over the pad inside the list as well to
        // reach ICRD.
        putChunk(list, "INAM", std::vector<std::uint8_t>{'p', 'a', 's', 's', 0});
        std::vector<std::uint8_t> text(icrd->begin(), icrd->end());
        text.push_back(0);
        putChunk(list, "ICRD", text);
        putChunk(chunks, "LIST", list);
    }
    // bextTime is dereferenced on the strength of bextDate alone, so callers give both or neither.
    if (bextDate) {
        // 602 bytes is the fixed part of a bext chunk. The date's 10 characters start at 320,
        // after fields of 256, 32 and 32 bytes, and the time's 8 follow at 330. Neither field has
        // a terminator, so a longer text would run into the next field.
        std::vector<std::uint8_t> bext(602, 0);
        std::copy(bextDate->begin(), bextDate->end(), bext.begin() + 320);
        std::copy(bextTime->begin(), bextTime->end(), bext.begin() + 330);
        putChunk(chunks, "bext", bext);
    }
    // 128 is the zero level of unsigned 8-bit samples. With its 8-byte header this chunk fills the
    // last 24 bytes of the file, which the cutting tests count on.
    putChunk(chunks, "data", std::vector<std::uint8_t>(16, 128));
    std::vector<std::uint8_t> wav;
    putText(wav, "RIFF");
    // The RIFF size leaves out its own 8-byte header but includes the four letters of WAVE.
    put32(wav, static_cast<std::uint32_t>(chunks.size() + 4));
    putText(wav, "WAVE");
    wav.insert(wav.end(), chunks.begin(), chunks.end());
    return wav;
}

TEST(PassWavTime, ReadsBextAndInfoChunks) {
    // The two chunks carry different dates, so a time taken from the wrong one would show.
    const auto both =
        pass::wavTimesOfBytes(wavWith("2021-03-12", "15:30:00", "2020-01-02 03:04:05"));
    ASSERT_TRUE(both.bextOrigination.has_value());
    EXPECT_EQ(*both.bextOrigination, (CivilTime{2021, 3, 12, 15, 30, 0}));
    ASSERT_TRUE(both.infoCreation.has_value());
    EXPECT_EQ(*both.infoCreation, (CivilTime{2020, 1, 2, 3, 4, 5}));

    // The separators the formats allow, and what gives no time: a date without its time of day,
    // a date that does not exist, bytes that are no WAV.
    EXPECT_EQ(
        *pass::wavTimesOfBytes(wavWith("2021:03:12", "15-30-00", std::nullopt)).bextOrigination,
        (CivilTime{2021, 3, 12, 15, 30, 0}));
    EXPECT_EQ(*pass::wavTimesOfBytes(wavWith(std::nullopt, std::nullopt, "2021-03-12T15:30:00"))
                   .infoCreation,
              (CivilTime{2021, 3, 12, 15, 30, 0}));
    EXPECT_FALSE(pass::wavTimesOfBytes(wavWith(std::nullopt, std::nullopt, "2021-03-12"))
                     .infoCreation.has_value());
    EXPECT_FALSE(pass::wavTimesOfBytes(wavWith("2021-02-30", "15:30:00", std::nullopt))
                     .bextOrigination.has_value());
    const std::vector<std::uint8_t> notWav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
    EXPECT_FALSE(pass::wavTimesOfBytes(notWav).bextOrigination.has_value());
    // Cut off inside the bext chunk: no time, no read past the end.
    auto cut = wavWith("2021-03-12", "15:30:00", std::nullopt);
    // The last 24 bytes are the data chunk, so 376 of the 400 come off bext. Its remaining 226
    // bytes end before the date at 320, while its header still announces 602.
    cut.resize(cut.size() - 400);
    EXPECT_FALSE(pass::wavTimesOfBytes(cut).bextOrigination.has_value());

    TempFolder folder;
    folder.write("pass.wav", wavWith("2021-03-12", "15:30:00", "2020-01-02 03:04:05"));
    // Reading from disk must give the same times as reading the bytes.
    const auto fromFile = pass::wavTimesOfFile(folder / "pass.wav");
    EXPECT_EQ(fromFile.bextOrigination, both.bextOrigination);
    EXPECT_EQ(fromFile.infoCreation, both.infoCreation);
}

// The order is the given time, the name, bext, INFO, then the modification time. Several
// recordings also hold a later source with another date, so taking the sources out of order
// changes the result.
TEST(PassStartTime, TakesTheFirstSourceThatAnswers) {
    TempFolder folder;
    using Source = pass::TimeSource;
    const double utcOf20210312T153000 = 1615563000;
    // The bext date is a year off on purpose: the name has to win over it.
    folder.write("SDRSharp_20210312_153000Z_137100000Hz_AF.wav",
                 wavWith("2020-01-01", "00:00:00", std::nullopt));
    // An empty file, so the name is all there is to read. Its 17:30 local time less the two hours
    // of the row below is 15:30 UTC.
    folder.write("NOAA19-20210312-173000.wav", {});
    folder.write("bext.wav", wavWith("2021-03-12", "15:30:00", "2020-01-02 03:04:05"));
    folder.write("info.wav", wavWith(std::nullopt, std::nullopt, "2021-03-12 15:30:00"));
    folder.write("plain.wav", wavWith(std::nullopt, std::nullopt, std::nullopt));
    const auto modified = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds{std::chrono::seconds{1615563900}}); // 15:45:00
    // Set after the file is written, since writing would replace it with the present time. A
    // recording is taken to be modified when it ends: 15:45:00 less the 900 s asked about below
    // gives 15:30:00.
    std::filesystem::last_write_time(folder / "plain.wav", modified);

    struct Case {
        const char* what;
        std::optional<double> given;
        std::optional<double> offset;
        std::string recording;
        double expected;
        Source source;
        // True only for the modification time, the one source here that does not state a start.
        bool guess;
        const char* detail;
    };
    // An offset applies only to times whose zone is open: the SDR# row is given two hours and
    // ignores them, because its Z means UTC. For bext at UTC-05:00, 15:30 local is 20:30 UTC,
    // hence the added 18000 s. With no offset, bext and INFO times are taken as UTC, and the
    // detail says so.
    const Case cases[] = {
        {"given wins", 1.0e9, std::nullopt, "SDRSharp_20210312_153000Z_137100000Hz_AF.wav", 1.0e9,
         Source::Given, false, "given"},
        {"SDR# name, over its bext", std::nullopt, 7200.0,
         "SDRSharp_20210312_153000Z_137100000Hz_AF.wav", utcOf20210312T153000, Source::FileName,
         false, "SDR# name \"SDRSharp_20210312_153000Z\", UTC"},
        {"local name", std::nullopt, 7200.0, "NOAA19-20210312-173000.wav", utcOf20210312T153000,
         Source::FileName, false,
         "raspberry-noaa name \"NOAA19-20210312-173000\", local time at "
         "UTC+02:00"},
        {"bext as UTC", std::nullopt, std::nullopt, "bext.wav", utcOf20210312T153000,
         Source::BextOrigination, false,
         "bext origination 2021-03-12 15:30:00, its zone "
         "unstated, taken as UTC"},
        {"bext at an offset", std::nullopt, -18000.0, "bext.wav", utcOf20210312T153000 + 18000,
         Source::BextOrigination, false,
         "bext origination 2021-03-12 15:30:00, local time at "
         "UTC-05:00"},
        {"INFO", std::nullopt, std::nullopt, "info.wav", utcOf20210312T153000, Source::InfoCreation,
         false,
         "INFO ICRD 2021-03-12 15:30:00, its zone unstated, taken "
         "as UTC"},
        {"modification time", std::nullopt, std::nullopt, "plain.wav", utcOf20210312T153000,
         Source::ModificationTime, true,
         "the file's modification time 2021-03-12T15:45:00Z less "
         "its length of 900.0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pass::StartTimeQuestion question;
        if (c.given) question.given = orbit::UtcTime{*c.given};
        question.utcOffsetSeconds = c.offset;
        question.recording = folder / c.recording;
        // Every row gets the length, though only the modification time may use it; the other
        // starts must not shift by it.
        question.durationSeconds = 900;
        const auto start = pass::passStartTime(question);
        ASSERT_TRUE(start.has_value()) << start.error().message;
        EXPECT_NEAR(start->utc.secondsSince1970, c.expected, 1e-6);
        EXPECT_EQ(start->source, c.source);
        EXPECT_EQ(start->guess, c.guess);
        EXPECT_EQ(start->detail, c.detail);
    }

    // A local time in the name without an offset is an error. It is not read as UTC the way a bext
    // time is, nor passed over for the file's modification time, which would give a wrong or
    // vaguer start without a word.
    pass::StartTimeQuestion local;
    local.recording = folder / "NOAA19-20210312-173000.wav";
    const auto needsOffset = pass::passStartTime(local);
    ASSERT_FALSE(needsOffset.has_value());
    EXPECT_EQ(needsOffset.error().kind, pass::PassErrorKind::NeedsUtcOffset);
    EXPECT_EQ(needsOffset.error().message, "the time \"NOAA19-20210312-173000\" in the name is "
                                           "raspberry-noaa's local time: its offset from UTC is "
                                           "needed");

    // With neither a given time nor a recording there is nothing to ask.
    const auto fromStandardInput = pass::passStartTime(pass::StartTimeQuestion{});
    ASSERT_FALSE(fromStandardInput.has_value());
    EXPECT_EQ(fromStandardInput.error().kind, pass::PassErrorKind::NoStartTime);
    pass::StartTimeQuestion missing;
    // The name holds no time and the file does not exist, so even the modification time cannot
    // answer.
    missing.recording = folder / "missing.wav";
    EXPECT_EQ(pass::passStartTime(missing).error().kind, pass::PassErrorKind::NoStartTime);

    pass::StartTime guess{orbit::UtcTime{utcOf20210312T153000}, Source::ModificationTime, "x",
                          true};
    // The guess flag, not the source, is what this case sets to mark the text; the detail goes in
    // as it stands.
    EXPECT_EQ(pass::describeStartTime(guess), "2021-03-12T15:30:00.000Z (a guess: x)");
}

} // namespace

namespace {

// A WAV cut short anywhere, or with a chunk's size made huge, gives its time or none, and reads
// nothing past its end (the sanitizer build checks that).
TEST(PassWavTime, CutOrCorruptedFilesGiveTheirTimeOrNone) {
    const auto whole = wavWith("2021-03-12", "15:30:00", "2020-01-02 03:04:05");
    const CivilTime bext{2021, 3, 12, 15, 30, 0};
    // Runs from an empty file to the whole one, both included.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        // A copy of exactly this length, so that a read past the cut leaves the allocation and the
        // sanitizer sees it; a view into the whole file would hide it.
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const auto times = pass::wavTimesOfBytes(cut);
        if (times.bextOrigination) {
            // A cut through the date or time must give no time, never one made up from the part
            // that is left.
            EXPECT_EQ(*times.bextOrigination, bext);
        }
        // Cut after its bext chunk (before the data's 16 samples and their header), it has it.
        if (length + 24 >= whole.size()) {
            EXPECT_TRUE(times.bextOrigination.has_value()) << length;
        }
    }
    // Starts after the 12 bytes of RIFF, size and WAVE. Padding puts every chunk at an even
    // offset, so steps of two reach each header, those inside LIST included.
    for (std::size_t at = 12; at + 8 <= whole.size(); at += 2) {
        auto corrupted = whole;
        // Bytes 4 to 7 of a header are its size, here 0xffffffff. That is odd as well, so adding
        // the pad byte in 32 bits would wrap it to 0. At offsets that are no header this spoils
        // ids or contents instead, the bext date among them.
        for (std::size_t k = 4; k < 8; ++k) corrupted[at + k] = 0xff;
        const auto times = pass::wavTimesOfBytes(corrupted);
        if (times.bextOrigination) {
            EXPECT_EQ(*times.bextOrigination, bext);
        }
    }
}

} // namespace

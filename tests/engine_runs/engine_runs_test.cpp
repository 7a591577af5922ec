// A run of tulma told in its own words: the shell-style splitting of the words, how tulma's
// own command line reads them, whether such a run makes a stream, and the report of the lines
// it gave as typed lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_runs/line_report.h"
#include "engine_runs/shell_words.h"
#include "engine_runs/tulma_run.h"

using lines::LineReport;

namespace {

TEST(ShellWords, SplitsAsAShellDoes) {
    struct Split {
        std::string text;
        std::vector<std::string> words;
    };
    const Split cases[] = {
        {"pass.wav /C+0", {"pass.wav", "/C+0"}},
        {"  pass.wav \t /C+0 \n", {"pass.wav", "/C+0"}},
        {"'my pass.wav' /C+0", {"my pass.wav", "/C+0"}},
        {"\"my pass.wav\"", {"my pass.wav"}},
        {"my\\ pass.wav", {"my pass.wav"}},
        {"\"it's\" 'a \"pass\".wav'", {"it's", "a \"pass\".wav"}},
        {"\"a \\\"b\\\" \\\\ \\x $HOME\"", {"a \"b\" \\ \\x $HOME"}},
        {"'a\\b' ~ *.wav", {"a\\b", "~", "*.wav"}},
        {"'' x", {"", "x"}},
        {"long\\\nline", {"longline"}},
        {"", {}},
    };
    for (const Split& c : cases) {
        SCOPED_TRACE(c.text);
        auto words = engine_runs::splitShellWords(c.text);
        ASSERT_TRUE(words.has_value()) << words.error().message;
        EXPECT_EQ(*words, c.words);
    }
    using ShellKind = engine_runs::ShellWordsError::Kind;
    const struct {
        std::string text;
        ShellKind kind;
        std::string message;
    } bad[] = {
        {"'my pass.wav", ShellKind::OpenSingleQuote, "a single quote is not closed"},
        {"\"my pass.wav", ShellKind::OpenDoubleQuote, "a double quote is not closed"},
        {"'it''s", ShellKind::OpenSingleQuote, "a single quote is not closed"},
        {"pass.wav\\", ShellKind::EndsInBackslash, "ends in a backslash"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        auto words = engine_runs::splitShellWords(c.text);
        ASSERT_FALSE(words.has_value());
        EXPECT_EQ(words.error().kind, c.kind);
        EXPECT_NE(words.error().message.find(c.message), std::string::npos)
            << words.error().message;
    }
}

TEST(TulmaRun, ReadsTulmasOwnArguments) {
    struct RunCase {
        std::string arguments;
        int16_t even, odd, coarse;
        int32_t fine;
    };
    const RunCase cases[] = {
        {"pass.voc", 3, 2, -601, 0},
        {"pass.wav", 0, 0, -480, 0},
        {"/C+0 pass.bin out.img /F-99", 0, 0, 0, -99},
        {"pass.voc /E+1 /O=-2", 1, -2, -601, 0},
        {"'my pass.voc' /C+0", 3, 2, 0, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto read = engine_runs::readTulmaRun(c.arguments);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        const DemodSettings& settings = *read;
        EXPECT_EQ(settings.evenAdjust, c.even);
        EXPECT_EQ(settings.oddAdjust, c.odd);
        EXPECT_EQ(settings.coarseTiming, c.coarse);
        EXPECT_EQ(settings.fineTiming, c.fine);
    }
    using RunKind = engine_runs::RunError::Kind;
    const struct {
        std::string arguments;
        RunKind kind;
        std::string message;
    } bad[] = {
        {"pass.txt", RunKind::Refused,
         "tulma says \"I can only process .WAV, .VOC, or .BIN files!\""},
        {"", RunKind::NoRecording, "it names no recording"},
        {"/C+0", RunKind::NoRecording, "it names no recording"},
        {"pass.wav /Q", RunKind::Refused, "tulma says \"Invalid command line option: q.\""},
        {"pass.wav /C+1", RunKind::Refused, "tulma says \"Invalid command line option: c.\""},
        {"pass.voc /C+0 /F+1", RunKind::Refused, "tulma says \"Invalid command line option: f.\""},
        {"pass.voc /E+257", RunKind::Refused, "tulma says \"Invalid command line option: e.\""},
        {"'pass.wav", RunKind::Unsplittable, "a single quote is not closed"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.arguments);
        auto read = engine_runs::readTulmaRun(c.arguments);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, c.kind);
        const std::string& error = read.error().message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

// A run with no options over a recording of each kind starts where a run named so does, from
// tulma's start values of that kind.
TEST(TulmaRun, StartsFromTheValuesOfTheRecordingsKind) {
    const struct {
        FileKind kind;
        std::string named;
        int16_t even, odd, coarse, headerLength;
    } cases[] = {
        {FileKind::Voc, "pass.voc", 3, 2, -601, 26},
        {FileKind::Wav, "pass.wav", 0, 0, -480, 44},
        {FileKind::Bin, "pass.bin", 0, 0, -480, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const DemodSettings start = engine_runs::startRunOf(c.kind);
        EXPECT_EQ(start.fileKind, c.kind);
        EXPECT_EQ(start.evenAdjust, c.even);
        EXPECT_EQ(start.oddAdjust, c.odd);
        EXPECT_EQ(start.coarseTiming, c.coarse);
        EXPECT_EQ(start.fineTiming, 0);
        EXPECT_EQ(start.headerLength, c.headerLength);
        auto named = engine_runs::readTulmaRun(c.named);
        ASSERT_TRUE(named.has_value()) << named.error().message;
        EXPECT_EQ(named->evenAdjust, start.evenAdjust);
        EXPECT_EQ(named->oddAdjust, start.oddAdjust);
        EXPECT_EQ(named->coarseTiming, start.coarseTiming);
        EXPECT_EQ(named->headerLength, start.headerLength);
        EXPECT_TRUE(engine_runs::checkRunMakesStream(start, 32762).has_value());
    }
}

// The report of the lines comes as typed lines in a fixed order; the warning of a rate far
// from 9600 is a line of its own kind, there only when the rate is. The rate is worked out
// here from the walk's figures: a .WAV run with /C+0 /F+0 keeps every pair, and a block of
// 32768 samples gives 32767 pairs, two lines a second.
TEST(LineReportLines, ComeTypedInOrderWithTheWarningOnlyWhereTheRateIsFar) {
    using Kind = engine_runs::ReportLineKind;
    auto run = engine_runs::readTulmaRun("pass.wav /C+0 /F+0");
    ASSERT_TRUE(run.has_value()) << run.error().message;
    const struct {
        double period;
        bool far;
    } cases[] = {{4800.0, false}, {4790.0, false}, {4400.0, true}, {5200.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        LineReport report;
        report.course.period = c.period;
        report.autocorrelation = c.period;
        report.lines = 20;
        report.found = 19;
        report.pixels = 20 * static_cast<long>(c.period);
        const double rate = c.period * 32768.0 / 32767.0 * 2.0;
        EXPECT_NEAR(engine_runs::recordingRate(c.period, *run, 32762), rate, 1e-6);
        const auto lines = engine_runs::describeLines(report, *run, 32762);
        std::vector<Kind> kinds;
        for (const auto& line : lines) {
            kinds.push_back(line.kind);
            EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
        }
        std::vector<Kind> expected{Kind::Period, Kind::Skew, Kind::Sync, Kind::Run,
                                   Kind::Recording};
        if (c.far) expected.push_back(Kind::FarFromRate);
        expected.push_back(Kind::Suggestion);
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(lines[3].text, "tulma ran with: /E+0 /O+0 /C+0 /F+0, 32768-sample blocks");
        if (c.far) {
            EXPECT_EQ(lines[5].text.rfind("warning: ", 0), 0u) << lines[5].text;
        }
        EXPECT_EQ(lines.back().text.rfind("suggested: ", 0), 0u) << lines.back().text;
    }
}

// Where no block end lost a sample (tulma-decode's conversion), /E+1 /O+1 give a pixel for
// every sample: a block of 32768 samples, 32768 pairs; with /C+0 /F+0 the period is then the
// stream's samples per line, and the recorder's losses are not counted in.
TEST(LineReportLines, AStreamThatLostNothingAtItsBlockEndsIsTakenAtItsPixels) {
    auto run = engine_runs::readTulmaRun("pass.wav /E+1 /O+1 /C+0 /F+0");
    ASSERT_TRUE(run.has_value()) << run.error().message;
    const auto none = engine_runs::BlockEnds::NoneLost;
    for (double period : {4800.0, 4799.5}) {
        SCOPED_TRACE(period);
        EXPECT_NEAR(engine_runs::recordingRate(period, *run, 32762, none), period * 2.0, 1e-6);
        // The recorder's loss, one sample a block, made up by /E+1 and /O+1.
        EXPECT_NEAR(engine_runs::recordingRate(period, *run, 32762),
                    period * 32769.0 / 32768.0 * 2.0, 1e-6);
        LineReport report;
        report.course.period = period;
        report.lines = 20;
        report.found = 20;
        report.pixels = 20 * static_cast<long>(period);
        const auto lines = engine_runs::describeLines(report, *run, 32762, none);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4].text, period == 4800.0
                                     ? "recording: 4800.000 samples per line (9600.00 samples per "
                                       "second), none lost at block ends"
                                     : "recording: 4799.500 samples per line (9599.00 samples per "
                                       "second), none lost at block ends");
    }
}

// Settings tulma takes but with which no run writes a stream that can be measured.
TEST(TulmaRun, NamesWhyNoRunCanHaveSomeSettings) {
    struct Impossible {
        std::string arguments;
        long vocBlock;
        std::string reason; // empty: a run can have them
    };
    const Impossible cases[] = {
        {"pass.wav /C-1", 32762, "/C-1 drops every sample pair: such a run writes no pixel"},
        {"pass.wav /C+0 /F-1", 32762, "/F-1 drops every sample pair"},
        {"pass.voc /E-256 /O-256", 200,
         "/E-256 does not fit a .VOC sound block of 200 samples: tulma stops at the first block"},
        {"pass.voc /E+0 /O+250", 200,
         "/O+250 does not fit a .VOC sound block of 200 samples: tulma stops at the second block"},
        {"pass.voc /E-199 /O-199", 200,
         "every block of 200 samples keeps one: such a run writes no pixel"},
        {"pass.voc /E-199 /O-198", 200, ""},
        {"pass.voc /E-256 /O-256", 258, ""},
        {"pass.wav /E-256 /O-256", 200, ""}, // a .WAV is read in blocks of 32768 samples
        {"pass.wav /C+1 /F-2", 32762, ""},
    };
    for (const Impossible& c : cases) {
        SCOPED_TRACE(c.arguments);
        auto read = engine_runs::readTulmaRun(c.arguments);
        ASSERT_TRUE(read.has_value()) << read.error().message;
        auto makes = engine_runs::checkRunMakesStream(*read, c.vocBlock);
        if (c.reason.empty()) {
            EXPECT_TRUE(makes.has_value()) << makes.error().message;
        } else {
            ASSERT_FALSE(makes.has_value());
            EXPECT_EQ(makes.error().kind, engine_runs::RunError::Kind::NoStream);
            EXPECT_NE(makes.error().message.find(c.reason), std::string::npos)
                << makes.error().message;
        }
    }
}

} // namespace

/*
 * Feeds lists of arguments to the command line reader and checks whether each is accepted, what it
 * leaves in the settings and what it prints. Each run goes through parse, which starts from fresh
 * settings and a fresh console, so no case depends on an earlier one. Accepted lines are held
 * against a table of settings, and the usage text against a copy spelled out in full. Refused
 * lines are read a second time through readArguments, and refusalText must turn that error into
 * the same text that the first reading printed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "frontend/command_line.h"
#include "testkit/scripted_console.h"

namespace {

// The settings are kept for refused lines too, since options read before the refusal have already
// changed them.
struct Parsed {
    bool accepted;
    DemodSettings settings;
    std::string printed;
};

Parsed parse(const std::vector<std::string>& arguments) {
    // The views borrow the characters of the arguments, so the strings must stay alive and
    // unchanged for the whole call.
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    Parsed result{false, {}, {}};
    ScriptedConsole console;
    result.accepted = readCommandLine(result.settings, views, console);
    result.printed = console.printed;
    return result;
}

// The letter that line 6 of the usage text reports, or nothing when no usage text was printed.
std::optional<char> reportedLetter(const std::string& printed) {
    // The marker ends with a blank, so the character right after it is the letter itself. For a
    // missing input name that letter is a second blank. The file-kind message has no such marker
    // and gives nothing.
    const std::string marker = "*** ERROR: Invalid command line option: ";
    std::size_t at = printed.find(marker);
    if (at == std::string::npos) return std::nullopt;
    return printed[at + marker.size()];
}

// The four timing values come as text because the usage text shows them with their sign, even for
// zero ("+0"). The scale is printed without a sign and so comes as a number.
std::string expectedUsage(char letter, const char* even, const char* odd, const char* coarse,
                          const char* fine, int scale) {
    std::string text = "TULMA - a program to demodulate APT satellite images from\n"
                       "        .VOC, .WAV, or .BIN audio sample files.  Version 1.1\n"
                       "\n"
                       "        Written by the TULMA developers.  Free to use, copy and change;\n"
                       "        it comes with no warranty of any kind.\n"
                       "\n"
                       "*** ERROR: Invalid command line option: ";
    text += letter;
    text +=
        ".  Usage is:\n"
        "      tulma infile [outfile] [/E+val] [/O-val] [/C+val] [/F-val] [/Z] [/I] [/S=scale]\n"
        "            /E - set even DMA block adjustment factor\n"
        "                 (default: /E";
    text += even;
    text += ")\n"
            "            /O - set odd DMA block adjustment factor\n"
            "                 (default: /O";
    text += odd;
    text += ")\n"
            "            /C - set coarse (line) timing adjustment factor\n"
            "                 (default: /C";
    text += coarse;
    text += ")\n"
            "            /F - set fine (image skew) timing adjustment factor\n"
            "                 (default: /F";
    text += fine;
    // Adjacent literals are joined before any + is applied, so this adds one long literal, the
    // number as a std::string and a second long literal.
    text += ")\n"
            "\n"
            "            /Z - allow input files with sample values centered about 0.\n"
            "                 (default is input sample values centered about 128).\n"
            "            /I - Invert the output image pixels.\n"
            "                 (Use with Meteor IR images).\n"
            "            /S - Set input value scale factor (default=" +
            std::to_string(scale) +
            ").\n"
            "                 (Increase to provide wider range of output pixels).\n"
            "\n"
            "            If *outfile* is not given, the demodulated output image\n"
            "            is written over the input sample file (VERY SLOWLY)!\n";
    return text;
}

// With no input name the text shows +3, +2 and -601, the same values that a .voc recording starts
// with, and not the 0, 0 and -480 of a .wav.
TEST(UsageText, NoArgumentsShowsTheStartValuesAndABlankLetter) {
    Parsed run = parse({});
    EXPECT_FALSE(run.accepted);
    EXPECT_EQ(run.printed, expectedUsage(' ', "+3", "+2", "-601", "+0", 255));
}

// Options are stored from left to right, and the text shows whatever is held at the refusal. In
// the first line -480 is the coarse value of a .wav, as /C-32768 was never reached. In the second
// all three values are in place before /Q is refused. The letter is reported in lower case.
TEST(UsageText, ShowsTheValuesHeldWhenTheOptionIsRejected) {
    Parsed run = parse({"pass.wav", "/E-7", "/O+300", "/C-32768", "/F-2147483648", "/S99"});
    EXPECT_FALSE(run.accepted);
    // /O+300 is stored before its range test fails; the options after it are not looked at.
    EXPECT_EQ(run.printed, expectedUsage('o', "-7", "+300", "-480", "+0", 255));

    run = parse({"pass.voc", "/C-32768", "/F-2147483648", "/S99", "/Q"});
    EXPECT_EQ(run.printed, expectedUsage('q', "+3", "+2", "-32768", "-2147483648", 99));
}

// What the command line leaves in the settings when it is accepted.
struct SettingsCase {
    // The rows below fill these fields by position, so a field moved or added here must be moved
    // or added in every row.
    std::vector<std::string> arguments;
    FileKind kind;
    // Coarse has 16 bits and fine has 32, which is why large numbers wrap at different points:
    // /C+32768 gives -32768, while /F only turns negative from +2147483648.
    int16_t headerLength, even, odd, coarse;
    int32_t fine;
    int16_t scale, invert, zeroCentered;
    std::string outputName;
};

// The kind comes from an extension found anywhere in the name, not just at its end:
// C:\SAT.WAV\PASS.VOC is a Wav and X.BIN.VOC a Bin. The kind sets the starting values, but an
// option given before the name still holds: /C-700 stays -700 on either side of pass.wav. Of
// several later names the last one is the output, even an empty one.
TEST(CommandLine, AcceptedLinesFillTheSettings) {
    // Numbers are cut to the field's width before the range test: /E+65537 becomes 65537 - 65536 =
    // 1 and passes, and /C+4294967298 becomes 2. A sign without digits (/E+) keeps the value held,
    // whereas /C-0 really stores 0. A scale of 0 or none keeps the value held, so /S after /S=12
    // leaves 12, and a scale above 4095 is brought down to 4095.
    const SettingsCase cases[] = {
        {{"pass.voc"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, ""},
        {{"pass.wav"}, FileKind::Wav, 44, 0, 0, -480, 0, 255, 0, 0, ""},
        {{"pass.bin"}, FileKind::Bin, 0, 0, 0, -480, 0, 255, 0, 0, ""},
        {{"/C-700", "pass.wav"}, FileKind::Wav, 44, 0, 0, -700, 0, 255, 0, 0, ""},
        {{"pass.wav", "/C-700"}, FileKind::Wav, 44, 0, 0, -700, 0, 255, 0, 0, ""},
        {{"C:\\SAT.WAV\\PASS.VOC"}, FileKind::Wav, 44, 0, 0, -480, 0, 255, 0, 0, ""},
        {{"X.BIN.VOC"}, FileKind::Bin, 0, 0, 0, -480, 0, 255, 0, 0, ""},
        {{"dir.voc/pass.Wav"}, FileKind::Wav, 44, 0, 0, -480, 0, 255, 0, 0, ""},
        {{"pass.voc", "a.raw", "b.raw"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, "b.raw"},
        {{"in.voc", "other.wav"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, "other.wav"},
        {{"in.voc", "Out.IMG"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, "Out.IMG"},
        {{"in.voc", "a.img", ""}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/e+5"}, FileKind::Voc, 26, 5, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/E+5"}, FileKind::Voc, 26, 5, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/E=+5"}, FileKind::Voc, 26, 5, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "-E+5"}, FileKind::Voc, 26, 5, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/E+256", "/O-256"}, FileKind::Voc, 26, 256, -256, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/E+65537"}, FileKind::Voc, 26, 1, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/E+12x"}, FileKind::Voc, 26, 12, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/E+"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/E+4", "/E-6"}, FileKind::Voc, 26, -6, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/C+65535"}, FileKind::Voc, 26, 3, 2, -1, 0, 255, 0, 0, ""},
        {{"p.voc", "/C+32768"}, FileKind::Voc, 26, 3, 2, -32768, 0, 255, 0, 0, ""},
        {{"p.voc", "/C+4294967298"}, FileKind::Voc, 26, 3, 2, 2, 0, 255, 0, 0, ""},
        {{"p.voc", "/C-0"}, FileKind::Voc, 26, 3, 2, 0, 0, 255, 0, 0, ""},
        {{"p.voc", "/F-2147483648"}, FileKind::Voc, 26, 3, 2, -601, INT32_MIN, 255, 0, 0, ""},
        {{"p.voc", "/F+2147483648"}, FileKind::Voc, 26, 3, 2, -601, INT32_MIN, 255, 0, 0, ""},
        {{"p.voc", "/F+4294967295"}, FileKind::Voc, 26, 3, 2, -601, -1, 255, 0, 0, ""},
        {{"p.voc", "/F+77"}, FileKind::Voc, 26, 3, 2, -601, 77, 255, 0, 0, ""},
        {{"p.voc", "/S"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/S0"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/S5000"}, FileKind::Voc, 26, 3, 2, -601, 0, 4095, 0, 0, ""},
        {{"p.voc", "/S4095"}, FileKind::Voc, 26, 3, 2, -601, 0, 4095, 0, 0, ""},
        {{"p.voc", "/S1"}, FileKind::Voc, 26, 3, 2, -601, 0, 1, 0, 0, ""},
        {{"p.voc", "/S=12"}, FileKind::Voc, 26, 3, 2, -601, 0, 12, 0, 0, ""},
        {{"p.voc", "/S 12"}, FileKind::Voc, 26, 3, 2, -601, 0, 12, 0, 0, ""},
        {{"p.voc", "/S=12", "/S"}, FileKind::Voc, 26, 3, 2, -601, 0, 12, 0, 0, ""},
        {{"p.voc", "/Ifoo", "/Z+3"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 1, 1, ""},
        {{"p.voc", "/", "-"}, FileKind::Voc, 26, 3, 2, -601, 0, 255, 0, 0, ""},
        {{"p.voc", "/C+1", "/F-5"}, FileKind::Voc, 26, 3, 2, 1, -5, 255, 0, 0, ""},
        {{"p.voc", "/F+1", "/C-5"}, FileKind::Voc, 26, 3, 2, -5, 1, 255, 0, 0, ""},
    };
    for (const SettingsCase& c : cases) {
        std::string line;
        // The brackets make an empty argument, or one with a blank inside such as "/S 12", visible
        // in a failure message.
        for (const auto& a : c.arguments) line += "[" + a + "] ";
        SCOPED_TRACE(line);
        Parsed run = parse(c.arguments);
        // A refused line ends the whole test here, so the rows after it are not run.
        ASSERT_TRUE(run.accepted) << run.printed;
        EXPECT_EQ(run.printed, "");
        const DemodSettings& s = run.settings;
        EXPECT_EQ(s.fileKind, c.kind);
        EXPECT_EQ(s.headerLength, c.headerLength);
        EXPECT_EQ(s.evenAdjust, c.even);
        EXPECT_EQ(s.oddAdjust, c.odd);
        EXPECT_EQ(s.coarseTiming, c.coarse);
        EXPECT_EQ(s.fineTiming, c.fine);
        EXPECT_EQ(s.scale, c.scale);
        EXPECT_EQ(s.invert, c.invert);
        EXPECT_EQ(s.zeroCentered, c.zeroCentered);
        EXPECT_EQ(s.outputName, c.outputName);
    }
}

// The name is 306 characters long, so a fixed short buffer for it would show up here. Only the
// copy used for the kind may be upper-cased: where file names are case-sensitive, the upper-cased
// name would be another file.
TEST(CommandLine, InputNameIsUpperCasedForTheKindButOpenedAsTyped) {
    std::string longName = "./" + std::string(300, 'x') + ".wav";
    Parsed run = parse({longName});
    ASSERT_TRUE(run.accepted);
    EXPECT_EQ(run.settings.inputPath, longName);
    EXPECT_EQ(run.settings.inputName, "./" + std::string(300, 'X') + ".WAV");
}

// Command lines that are refused, with the letter the usage text reports (' ' for a missing
// input name, 0 for the file-kind message).
struct RefusedCase {
    std::vector<std::string> arguments;
    // The value 0 is a mark for this table and is never looked for in the printed text.
    char letter;
    // Needed because the letter alone can't tell the two refusals apart: /C5 and /C+1 both report
    // 'c'.
    bool stuck = false; // refused for a repeat after every pixel
};

// The rows also fix which refusal comes first. A missing input name goes before an unknown option
// (/Q alone gives a blank), and a wrong file kind before one too (pass.txt with /Q). The first
// name is always the input, so a later pass.voc does not rescue pass.img. A +1 factor is judged
// once all options are known, so their order does not matter; if both factors are +1, 'c' is
// reported.
TEST(CommandLine, RefusedLinesReportTheirLetter) {
    const RefusedCase cases[] = {
        {{"/Q"}, ' '},
        {{"/E+5"}, ' '},
        {{"pass.voc", "/E5"}, 'e'},
        {{"pass.voc", "/E="}, 'e'},
        {{"pass.voc", "/E==+5"}, 'e'},
        {{"pass.voc", "/E+257"}, 'e'},
        {{"pass.voc", "/E-257"}, 'e'},
        {{"pass.voc", "/E+32768"}, 'e'},
        {{"pass.voc", "/O+300"}, 'o'},
        {{"pass.voc", "/C5"}, 'c'},
        {{"pass.voc", "/F"}, 'f'},
        {{"pass.voc", "/S=-0"}, 's'},
        {{"pass.voc", "/S+5"}, 's'},
        {{"pass.voc", "/X"}, 'x'},
        {{"pass.voc", "/x"}, 'x'},
        {{"pass.voc", "-5"}, '5'},
        {{"pass.voc", "/Q", "/E5"}, 'q'},
        // A repeat factor of +1 with no drop factor beside it would never leave its pair.
        {{"pass.voc", "/C+1"}, 'c', true},
        {{"pass.voc", "/C+1", "/F+1"}, 'c', true},
        {{"pass.voc", "/C+1", "/F+7"}, 'c', true},
        {{"pass.wav", "/C+0", "/F+1"}, 'f', true},
        {{"pass.voc", "/F+1", "/C+0"}, 'f', true},
        {{"pass.voc", "/F+1", "/C+9"}, 'f', true},
        {{"pass.txt"}, 0},
        {{"pass.txt", "/Q"}, 0},
        {{""}, 0},
        {{"pass.img", "pass.voc"}, 0},
    };
    for (const RefusedCase& c : cases) {
        std::string line;
        for (const auto& a : c.arguments) line += "[" + a + "] ";
        SCOPED_TRACE(line);
        Parsed run = parse(c.arguments);
        EXPECT_FALSE(run.accepted);
        // This refusal prints its one line without the usage text, so the whole output can be
        // compared.
        if (c.letter == 0) {
            EXPECT_EQ(run.printed, "*** ERROR: I can only process .WAV, .VOC, or .BIN files!\n");
        } else {
            // When no usage text was printed the optional is empty, which equals no letter, so the
            // check fails cleanly.
            EXPECT_EQ(reportedLetter(run.printed), c.letter);
            // Searching backwards from position 0 can only match at the very start, so this tests
            // how the text begins.
            EXPECT_EQ(run.printed.rfind("TULMA - ", 0), 0u) << "the usage text comes whole";
        }
        // The same refusal as a value, printing nothing: its kind, its letter and the line
        // tulma prints, and the text that tulma prints for it.
        using Kind = CommandLineError::Kind;
        // The letter is looked at before the stuck mark, which therefore only counts for rows that
        // name an option.
        const Kind kind = c.letter == 0     ? Kind::NotARecording
                          : c.letter == ' ' ? Kind::NoRecording
                          : c.stuck         ? Kind::StuckFactor
                                            : Kind::BadOption;
        // These settings must be the ones readArguments worked on: refusalText takes the values it
        // shows from them, such as +300 after a refused /O+300.
        DemodSettings settings;
        std::vector<std::string_view> views(c.arguments.begin(), c.arguments.end());
        auto read = readArguments(settings, views);
        // The checks below read the error, which is there only when the line was refused.
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, kind);
        if (c.letter != 0) {
            EXPECT_EQ(read.error().letter, c.letter);
            EXPECT_EQ(read.error().message,
                      std::string("Invalid command line option: ") + c.letter + ".");
        } else {
            EXPECT_EQ(read.error().message, "I can only process .WAV, .VOC, or .BIN files!");
        }
        EXPECT_EQ(refusalText(settings, read.error()), run.printed);
    }
}

} // namespace
